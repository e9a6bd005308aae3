#include "f_Digitacao.h"

#include "Dados.h"
#include "NORVAPrincipal.h"
#include "datasetmodel.h"
#include "dialogs.h"
#include "f_Anexo1.h"
#include "f_Anexo10.h"
#include "f_Anexo1B.h"
#include "f_Anexo2.h"
#include "f_Anexo3.h"
#include "f_Anexo4.h"
#include "f_Anexo5.h"
#include "f_Anexo6.h"
#include "f_Anexo7.h"
#include "f_Anexo8.h"
#include "f_AnexoGE.h"
#include "f_Figura.h"
#include "funcoes.h"
#include "paths.h"
#include "sinais.h"

#include "ui_f_Digitacao.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <memory>

namespace {

// Colours are kept as the Windows values the screen was drawn with (blue in
// the high byte, red in the low one) and converted here.
QColor CorWindows(quint32 bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

const QColor kFundoGrade = CorWindows(0xE6EFEF);    // 15134703
const QColor kFaixaTitulo = CorWindows(7846843);    // band Panel4
const QColor kFaixas = CorWindows(10867153);        // bands Panel11 and Panel10
const QColor kLinhaTitulo = CorWindows(0xBFDFDF);
const QColor kLinhaImpar = CorWindows(0xE6EFEF);
const QColor kLinhaPar = CorWindows(0xEFF7F7);
const QColor kSelecionada = CorWindows(0xA5D1D1);
const QColor kColunaTitulo = CorWindows(0xC08080);
const QColor kTeal = CorWindows(0x808000);          // fixed cells

const QString kAtencao = QStringLiteral("Atenção");

QString S(const char* s) { return QString::fromUtf8(s); }

const QStringList kAnexosExecucao = {
    S("1    Relatório Resumido da Execução Orçamentária"),
    S("1-b  Relatório Resumido da Execução Orçamentária - PODERES/ORGÃOS"),
    S("2    Relatório Resumido da Execução Orçamentária - FUNÇÕES/PROGRAMAS"),
    S("3    Receita Corrente Líquida"),
    S("4    Receitas e Despesas Previdenciárias"),
    S("5    Resultado Nominal e Primário"),
    S("6    Demonst. Restos a Pagar"),
    S("7    Demonst. Receitas de Operações de Crédito e Despesa de Capital"),
    S("8    Demonst. Projeção Atuarial do Regime de Previdência própria"),
};

const QStringList kAnexosGestao = {
    S("10    Gestão Fiscal"),
    S("10-b  Demonst. Despesa com Pessoal e Previdênciaria"),
};

// The fourteen money fields of the annex-1 revenue file, in processing order.
const QStringList kCamposAnexo1Receita = [] {
    QStringList l = {QStringLiteral("PREVISAO_ATUALIZADA"), QStringLiteral("PREVISAO_ANUAL")};
    for (int n = 1; n <= 6; ++n)
        l << QStringLiteral("PREVISTO_BIM%1").arg(n) << QStringLiteral("REALIZADO_BIM%1").arg(n);
    return l;
}();

// Title lines of the annex-1 revenue file and the value lines each sums.
struct TotalAnexo1 {
    const char* id;
    const char* filtro;
};
const TotalAnexo1 kTotaisAnexo1[] = {
    {"00010", "(RECEITA='1*' OR RECEITA='9*') AND TITULO='VA'"},
    {"00020", "RECEITA='11*' AND TITULO='VA'"},
    {"00030", "(RECEITA='1112*' OR RECEITA='1113*') AND TITULO='VA'"},
    {"00160", "(RECEITA='2*') AND TITULO='VA'"},
    {"00170", "(RECEITA='21*') AND TITULO='VA'"},
    {"00240", "(RECEITA='2*' OR RECEITA='1*' OR RECEITA='9*') AND TITULO='VA'"},
};

// Year of the data folder: the four characters before its final separator.
int AnoDaPasta()
{
    QString p = CaminhoDados;
    while (p.endsWith(u'/') || p.endsWith(u'\\'))
        p.chop(1);
    const QString ano = p.right(4);
    bool ok = false;
    const int n = ano.toInt(&ok);
    if (!ok)
        throw std::invalid_argument(
            QStringLiteral("'%1' não é um valor inteiro válido").arg(ano).toStdString());
    return n;
}

QStringList AnosDaPasta()
{
    const int ano = AnoDaPasta();
    return {QString::number(ano - 1), QString::number(ano)};
}

QString NaPasta(const QString& nome) { return figura::Caminho(CaminhoDados, nome); }

} // namespace

const QStringList MesesCampos = {
    QStringLiteral("JANEIRO"), QStringLiteral("FEVEREIRO"), QStringLiteral("MARCO"),
    QStringLiteral("ABRIL"),   QStringLiteral("MAIO"),      QStringLiteral("JUNHO"),
    QStringLiteral("JULHO"),   QStringLiteral("AGOSTO"),    QStringLiteral("SETEMBRO"),
    QStringLiteral("OUTUBRO"), QStringLiteral("NOVEMBRO"),  QStringLiteral("DEZEMBRO"),
};

// ===========================================================================
// Totals and row formulas
// ===========================================================================

namespace {

// The recomputations rewrite the file from what they read: no save of
// another workstation may fall in between. A missing file has no lock (its
// load reports it).
std::unique_ptr<FileWriteLock> TravaDoArquivo(const QString& arquivo)
{
    const QString real = paths::findNoCase(paths::toNative(arquivo));
    return real.isEmpty() ? nullptr : std::make_unique<FileWriteLock>(real);
}

} // namespace

void SOMA_VALOR(ClientDataSet& Totais, ClientDataSet& Detalhe)
{
    Totais.edit();
    try {
        for (const QString& campo : kCamposAnexo1Receita) {
            Field total = Totais.fieldByName(campo);
            total.setAsMoney(total.asMoney() + Detalhe.fieldByName(campo).asMoney());
        }
    } catch (...) {
        Totais.cancel();
        throw;
    }
    Totais.post();
}

void SomaTitulosAnexo1Receita(const QString& arquivo)
{
    std::unique_ptr<FileWriteLock> trava; // released after the save
    ClientDataSet detalhe(QStringLiteral("cdsDetalhe"));
    ClientDataSet totais(QStringLiteral("cdsTotais"));
    bool carregado = false;
    std::exception_ptr erro;
    try {
        trava = TravaDoArquivo(arquivo);
        detalhe.loadFromFile(arquivo);
        totais.loadFromFile(arquivo);
        carregado = true;
        totais.setIndexFieldNames(QStringLiteral("ID"));
        totais.setFilter(QStringLiteral("TITULO='TI'"));
        totais.setFiltered(true);

        // Every title line starts from zero...
        totais.first();
        while (!totais.eof()) {
            totais.edit();
            for (const QString& campo : kCamposAnexo1Receita)
                totais.fieldByName(campo).setAsMoney(Money());
            totais.post();
            totais.next();
        }
        // ... and receives the value lines its code range covers.
        QHash<QString, QString> filtros;
        for (const TotalAnexo1& t : kTotaisAnexo1)
            filtros.insert(QString::fromLatin1(t.id), QString::fromLatin1(t.filtro));
        totais.first();
        while (!totais.eof()) {
            const QString filtro = filtros.value(totais.fieldByName(QStringLiteral("ID")).asString());
            if (!filtro.isEmpty()) {
                detalhe.setFiltered(false);
                detalhe.setFilter(filtro);
                detalhe.setFiltered(true);
                detalhe.first();
                while (!detalhe.eof()) {
                    SOMA_VALOR(totais, detalhe);
                    detalhe.next();
                }
            }
            totais.next();
        }
    } catch (...) {
        erro = std::current_exception();
    }
    // What was computed is kept, also when a line failed; a file that could
    // not be loaded is never replaced.
    if (carregado) {
        try {
            if (totais.state() == ClientDataSet::State::Edit || totais.state() == ClientDataSet::State::Insert)
                totais.cancel();
            totais.saveToFile();
        } catch (...) {
            if (!erro)
                erro = std::current_exception();
        }
    }
    totais.close();
    detalhe.close();
    if (erro)
        std::rethrow_exception(erro);
}

std::vector<TermoFormula> DecompoeFormula(const QString& formula)
{
    std::vector<TermoFormula> termos;
    QString id;
    for (const QChar c : formula) {
        if (c == u'+' || c == u'-' || c == u'*' || c == u'/') {
            if (!id.isEmpty())
                termos.push_back({id, c});
            id.clear();
        } else {
            id += c;
        }
    }
    if (!id.isEmpty())
        termos.push_back({id, QChar(u'+')});
    return termos;
}

bool CalculaFormulasAnexo3(const QString& arquivo)
{
    if (!paths::existsNoCase(paths::toNative(arquivo)))
        return false;
    std::unique_ptr<FileWriteLock> trava; // released after the save
    ClientDataSet valores(QStringLiteral("cdsValores"));
    ClientDataSet formulas(QStringLiteral("cdsFormulas"));
    bool carregado = false;
    std::exception_ptr erro;
    try {
        trava = TravaDoArquivo(arquivo);
        valores.loadFromFile(arquivo);
        formulas.loadFromFile(arquivo);
        carregado = true;
        formulas.setIndexFieldNames(QStringLiteral("ID"));
        formulas.setFilter(QStringLiteral("FILTRO<>''"));
        formulas.setFiltered(true);

        // Month values of every line by ID (the first line of each ID); a
        // formula line computed in this pass counts with its new values.
        const int idxId = valores.fieldIndex(QStringLiteral("ID"));
        std::vector<int> idxMes;
        for (const QString& m : MesesCampos)
            idxMes.push_back(valores.fieldIndex(m));
        QHash<QString, std::array<Money, 12>> linhas;
        for (int r = 0; r < valores.recordCount(); ++r) {
            const QString id = valores.valueAt(r, idxId).toString();
            if (linhas.contains(id))
                continue;
            std::array<Money, 12> v{};
            for (int m = 0; m < 12; ++m)
                v[m] = idxMes[m] < 0 ? Money() : valores.valueAt(r, idxMes[m]).toMoney();
            linhas.insert(id, v);
        }

        formulas.first();
        while (!formulas.eof()) {
            const QString formula = formulas.fieldByName(QStringLiteral("FILTRO")).asString();
            if (formulas.fieldByName(QStringLiteral("TIPO")).asString() == u"TI" || formula.isEmpty()) {
                formulas.next();
                continue;
            }
            std::array<double, 12> acc{};
            for (const TermoFormula& t : DecompoeFormula(formula)) {
                auto it = linhas.constFind(t.id);
                if (it == linhas.constEnd())
                    continue;
                for (int m = 0; m < 12; ++m) {
                    const double v = it.value()[m].toDouble();
                    switch (t.operador.unicode()) {
                    case u'+': acc[m] += v; break;
                    case u'-': acc[m] -= v; break;
                    case u'*': acc[m] *= v; break;
                    case u'/': acc[m] = v != 0.0 ? acc[m] / v : 0.0; break;
                    }
                }
            }
            std::array<Money, 12> novo{};
            for (int m = 0; m < 12; ++m)
                novo[m] = Money::fromDouble(acc[m]);
            formulas.edit();
            try {
                for (int m = 0; m < 12; ++m)
                    formulas.fieldByName(MesesCampos[m]).setAsMoney(novo[m]);
            } catch (...) {
                formulas.cancel();
                throw;
            }
            formulas.post();
            linhas.insert(formulas.fieldByName(QStringLiteral("ID")).asString(), novo);
            formulas.next();
        }
    } catch (...) {
        erro = std::current_exception();
    }
    if (carregado) {
        try {
            formulas.saveToFile();
        } catch (...) {
            if (!erro)
                erro = std::current_exception();
        }
    }
    formulas.close();
    valores.close();
    if (erro)
        std::rethrow_exception(erro);
    return true;
}

// ===========================================================================
// The screen
// ===========================================================================

TFrmDigitacao::TFrmDigitacao(QWidget* parent)
    : QWidget(parent), cdsDig(QStringLiteral("cdsDig")), ui(new Ui::FrmDigitacao)
{
    ui->setupUi(this);
    Panel5 = ui->Panel5;
    relato = ui->relato;
    Panel1 = ui->Panel1;
    cmbAnexos = ui->cmbAnexos;
    paginas = ui->paginas;
    Panel4 = ui->Panel4;
    Panel11 = ui->Panel11;
    Label6 = ui->Label6;
    cmbmes = ui->cmbmes;
    labeltipo = ui->labeltipo;
    comboTipo = ui->comboTipo;
    btnmes = ui->btnmes;
    DBGrid = ui->DBGrid;
    Panel10 = ui->Panel10;
    btnok = ui->btnok;
    btncancel = ui->btncancel;

    // Looks: white title area, coloured bands, the grid's colours.
    auto pinta = [](QWidget* w, const QColor& c) {
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        p.setColor(QPalette::WindowText, Qt::black);
        w->setPalette(p);
    };
    pinta(Panel5, Qt::white);
    pinta(Panel4, kFaixaTitulo);
    pinta(Panel11, kFaixas);
    pinta(Panel10, kFaixas);
    QFont f = relato->font();
    f.setBold(true);
    f.setPixelSize(16);
    relato->setFont(f);
    QFont fb = Panel4->font();
    fb.setBold(true);
    Panel4->setFont(fb);
    Label6->setFont(fb);
    labeltipo->setFont(fb);
    ui->Panel1Caption->setFont(fb);

    dsDig = new DataSetModel(this);
    dsDig->setDataSet(&cdsDig);
    DBGrid->setDataSetModel(dsDig);
    DBGrid->setGridColors(kFundoGrade, kTeal, Qt::black, kSelecionada);
    dsDig->cellColor = [this](int row, int) -> QColor {
        if (cdsDig.tag != 0 || !cdsDig.active())
            return {};
        const int ti = cdsDig.fieldIndex(QStringLiteral("TITULO"));
        if (ti >= 0 && cdsDig.valueAt(row, ti).toString() == u"TI")
            return kLinhaTitulo;
        return (row + 1) % 2 ? kLinhaImpar : kLinhaPar;
    };
    DBGrid->onKeyPress = [this](QString& tecla) { return DBGridKeyPress(tecla); };
    cdsDig.afterOpen = [this](ClientDataSet&) { cdsDigAfterOpen(); };

    connect(cmbAnexos, &QComboBox::activated, this, [this] { cmbAnexosChange(); });
    connect(cmbmes, &QComboBox::activated, this, [this] { cmbmesChange(); });
    connect(comboTipo, &QComboBox::activated, this, [this] { comboTipoChange(); });
    connect(btnmes, &QPushButton::clicked, this, [this] { btnmesClick(); });
    connect(btnok, &QPushButton::clicked, this, [this] { btnokClick(); });
    connect(btncancel, &QPushButton::clicked, this, [this] { btncancelClick(); });

    paginas->hide();
    dsDig->setReadOnly(true);
}

TFrmDigitacao::~TFrmDigitacao()
{
    cdsDig.afterOpen = nullptr;
    DBGrid->setDataSetModel(nullptr);
    dsDig->setDataSet(nullptr);
    delete ui;
}

void TFrmDigitacao::mostraErro(const std::exception& e)
{
    QString titulo = QApplication::applicationName();
    if (titulo.isEmpty())
        titulo = QStringLiteral("NORVA");
    ui::dialogs().messageBox(this, QString::fromUtf8(e.what()), titulo, ui::Icon::Error);
}

QString TFrmDigitacao::AnexoEscolhido() const { return cmbAnexos->currentText().left(5).trimmed(); }

QString TFrmDigitacao::ArquivoEscolhido() const
{
    const QString anexo = AnexoEscolhido();
    const QString tipo = comboTipo->currentText();
    const QString ano = cmbmes->currentText();
    QString nome;
    if (anexo == u"1")
        nome = tipo == u"RECEITA" ? S("NORVA_Anexo1_Receita.xml") : S("NORVA_Anexo1_Despesa.xml");
    else if (anexo == u"1-b")
        nome = tipo == u"RECEITA" ? S("NORVA_Anexo1B_Receita.xml") : S("NORVA_Anexo1B_Despesa.xml");
    else if (anexo == u"2")
        nome = S("NORVA_Anexo2.xml");
    else if (anexo == u"3")
        nome = S("NORVA_Anexo3_") + tipo + S(".xml");
    else if (anexo == u"4") {
        if (tipo == u"RECEITA")
            nome = S("NORVA_Anexo4_Receita.xml");
        else if (tipo == u"DESPESA")
            nome = S("NORVA_Anexo4_Despesa.xml");
        else if (tipo == u"RECEITA FINANC")
            nome = S("NORVA_Anexo4_Receita_Fin.xml");
        else
            nome = S("NORVA_Anexo4_Despesa_Fin.xml");
    } else if (anexo == u"5") {
        if (tipo == u"RECEITA")
            nome = S("NORVA_Anexo5_Receita_") + ano + S(".xml");
        else if (tipo == u"DESPESA")
            nome = S("NORVA_Anexo5_Despesa_") + ano + S(".xml");
        else
            nome = S("NORVA_Anexo5_Especificacao_") + ano + S(".xml");
    } else if (anexo == u"6")
        nome = S("NORVA_Anexo6.xml");
    else if (anexo == u"7")
        nome = S("NORVA_Anexo7.XML");
    else if (anexo == u"8")
        nome = S("NORVA_Anexo8.XML");
    else if (anexo == u"10")
        nome = S("NORVA_ANXGED.XML");
    else if (anexo == u"10-b")
        nome = S("NORVA_ANX10.XML");
    return nome.isEmpty() ? QString() : NaPasta(nome);
}

// ---- showing and closing ------------------------------------------------------

void TFrmDigitacao::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once, when the screen first appears (restoring a minimised window
    // shows it again without starting over).
    if (!event->spontaneous() && !mostrada_) {
        mostrada_ = true;
        FormShow();
    }
}

void TFrmDigitacao::FormShow()
{
    if (FrmPrincipalNORVA && FrmPrincipalNORVA->Barra())
        FrmPrincipalNORVA->Barra()->hide();
    cmbAnexos->clear();
    if (relato->text().startsWith(u'1')) {
        cmbAnexos->addItems(kAnexosExecucao);
        cmbAnexos->setCurrentIndex(-1);
    } else {
        cmbAnexos->addItems(kAnexosGestao);
        cmbAnexos->setCurrentIndex(-1);
        cmbAnexos->setFocus();
        QPointer<QComboBox> lista = cmbAnexos;
        QTimer::singleShot(0, cmbAnexos, [lista] {
            if (lista && lista->isVisible() && lista->isEnabled() && lista->currentIndex() < 0)
                lista->showPopup();
        });
    }
}

void TFrmDigitacao::closeEvent(QCloseEvent* event)
{
    if (!ConfirmaSaida()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TFrmDigitacao::FormClose()
{
    if (FrmPrincipalNORVA && FrmPrincipalNORVA->Barra())
        FrmPrincipalNORVA->Barra()->show();
}

void TFrmDigitacao::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc presses "Cancela" (when it can be pressed).
        if (btncancel->isEnabled() && btncancel->isVisibleTo(this))
            btncancel->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- choices --------------------------------------------------------------------

void TFrmDigitacao::cmbAnexosChange()
{
    if (!ConfirmaSaida()) {
        restauraEscolha();
        return;
    }
    if (cmbAnexos->currentText().trimmed().isEmpty()) {
        cdsDig.close();
        return;
    }
    try {
        paginas->show();
        ModoNavegacao(this);
        dsDig->setReadOnly(true);
        const QString anexo = AnexoEscolhido();
        CalculaFormulas = anexo == u"3"; // only annex-3 files carry row formulas
        comboTipo->clear();

        auto mostraAno = [this](bool v) {
            cmbmes->setVisible(v);
            Label6->setVisible(v);
        };
        auto mostraTipo = [this](bool v) {
            comboTipo->setVisible(v);
            labeltipo->setVisible(v);
        };
        auto preencheAno = [this] {
            cmbmes->clear();
            cmbmes->addItems(AnosDaPasta());
            cmbmes->setCurrentIndex(-1);
            Label6->setText(S("Ano de Referência"));
        };
        auto preencheTipo = [this](const QStringList& itens) {
            comboTipo->addItems(itens);
            comboTipo->setCurrentIndex(-1);
        };

        if (anexo == u"1" || anexo == u"1-b") {
            mostraAno(false);
            mostraTipo(true);
            preencheTipo({S("RECEITA"), S("DESPESA")});
        } else if (anexo == u"3") {
            mostraAno(false);
            mostraTipo(true);
            preencheTipo(AnosDaPasta());
        } else if (anexo == u"4") {
            mostraAno(false);
            mostraTipo(true);
            preencheTipo({S("RECEITA"), S("DESPESA"), S("RECEITA FINANC"), S("DESPESA FINANC")});
        } else if (anexo == u"5") {
            mostraAno(true);
            preencheAno();
            mostraTipo(true);
            preencheTipo({S("RECEITA"), S("DESPESA"), S("ESPECIFICACAO")});
        } else if (anexo == u"10-b") {
            mostraAno(true);
            preencheAno();
            mostraTipo(false);
        } else { // 2, 6, 7, 8, 10
            mostraAno(false);
            mostraTipo(false);
        }
    } catch (const std::exception& e) {
        mostraErro(e);
    }
    cdsDig.close();
}

void TFrmDigitacao::cmbmesChange()
{
    if (!ConfirmaSaida()) {
        restauraEscolha();
        return;
    }
    cdsDig.close();
}

void TFrmDigitacao::comboTipoChange()
{
    if (!ConfirmaSaida()) {
        restauraEscolha();
        return;
    }
    cdsDig.close();
}

void TFrmDigitacao::restauraEscolha()
{
    cmbAnexos->setCurrentIndex(escolha_[0]);
    cmbmes->setCurrentIndex(escolha_[1]);
    comboTipo->setCurrentIndex(escolha_[2]);
}

bool TFrmDigitacao::TemAlteracoes() const
{
    if (dsDig->readOnly() || !cdsDig.active())
        return false; // browsing: nothing typed since the last "Ok"
    if (DBGrid->editChanged())
        return true;
    if (cdsDig.state() == ClientDataSet::State::Edit || cdsDig.state() == ClientDataSet::State::Insert)
        return true;
    return cdsDig.toXml() != carregado_;
}

bool TFrmDigitacao::ConfirmaSaida()
{
    if (sinais::encerramentoPedido() || !TemAlteracoes())
        return true;
    const int resposta = ui::dialogs().messageBox(this, S("Deseja gravar as alterações?"), kAtencao, ui::Icon::Question,
                                                  ui::Yes | ui::No | ui::Cancel);
    if (resposta == ui::Yes) {
        btnokClick();
        // Saved when "Ok" got back to browsing; a refused cell or a failed
        // save keeps the screen as it was, the figures still there.
        return dsDig->readOnly();
    }
    if (resposta == ui::No) {
        btncancelClick();
        return true;
    }
    return false;
}

// ---- "&Digitar" -------------------------------------------------------------------

void TFrmDigitacao::btnmesClick()
{
    if (!cmbmes->isHidden() && cmbmes->currentText().trimmed().isEmpty()) {
        ui::dialogs().messageBox(this, S("Entre com o ano de referência!"), kAtencao, ui::Icon::Information);
        cmbmes->setFocus();
        return;
    }
    if (!comboTipo->isHidden() && comboTipo->currentText().trimmed().isEmpty()) {
        ui::dialogs().messageBox(this, S("Entre com o tipo!"), kAtencao, ui::Icon::Information);
        comboTipo->setFocus();
        return;
    }
    ModoEdicao(this);
    dsDig->setReadOnly(false);
    try {
        cdsDig.close();

        const QString anexo = AnexoEscolhido();
        ClientDataSet& xml = dm->cdsXML;
        xml.close();
        xml.clearFieldDefs();
        if (anexo == u"1")
            CriaAnexo1(xml, CaminhoDados);
        else if (anexo == u"1-b")
            CriaAnexo1B(xml, CaminhoDados);
        else if (anexo == u"2")
            CriaAnexo2(xml, CaminhoDados);
        else if (anexo == u"3")
            CriaAnexo3(xml, CaminhoDados, comboTipo->currentText());
        else if (anexo == u"4")
            CriaAnexo4(xml, CaminhoDados);
        else if (anexo == u"5")
            CriaAnexo5(xml, CaminhoDados, cmbmes->currentText());
        else if (anexo == u"6")
            CriaAnexo6(xml, CaminhoDados);
        else if (anexo == u"7")
            CriaAnexo7(xml, CaminhoDados);
        else if (anexo == u"8")
            CriaAnexo8(xml, CaminhoDados);
        else if (anexo == u"10")
            CriaAnexoGED(xml, CaminhoDados);
        else if (anexo == u"10-b")
            CriaAnexo10(xml, CaminhoDados);
        else
            return;

        // Layout kind of the file, then the file itself.
        cdsDig.close();
        cdsDig.clearFieldDefs();
        cdsDig.setIndexFieldNames(QString()); // the order belongs to the file loaded
        if (anexo == u"8" || anexo == u"10")
            cdsDig.tag = 1;
        else if (anexo == u"10-b")
            cdsDig.tag = 2;
        else
            cdsDig.tag = 0;
        cdsDig.loadFromFile(ArquivoEscolhido());
        if (anexo == u"3")
            CalculaFormulas = true;

        if (anexo == u"10-b") {
            TitulosColunas.fill(QString());
            const char* meses[] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                                   "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
            for (int i = 0; i < 12; ++i)
                TitulosColunas[i] = S(meses[i]);
            CAMPOS_VISIVEIS(TitulosColunas, 3);
        } else if (anexo == u"10") {
            TitulosColunas.fill(QString());
            TitulosColunas[0] = S("ANO ANTERIOR");
            TitulosColunas[1] = S("% LIMITE ANO ANTERIOR");
            TitulosColunas[2] = S("ATÉ 1º QUADRIMESTRE");
            TitulosColunas[3] = S("ATÉ 2º QUADRIMESTRE");
            TitulosColunas[4] = S("ATÉ 3º QUADRIMESTRE");
            CAMPOS_VISIVEIS(TitulosColunas, 3);
        }
        cdsDig.open();
        carregado_ = cdsDig.toXml();
        escolha_[0] = cmbAnexos->currentIndex();
        escolha_[1] = cmbmes->currentIndex();
        escolha_[2] = comboTipo->currentIndex();
        DBGrid->applyColumnWidths();
        if (cdsDig.recordCount() > 0) {
            DBGrid->setCurrentIndex(dsDig->index(0, 0));
            DBGrid->setFocus();
        }
    } catch (const std::exception& e) {
        mostraErro(e);
    }
}

// ---- grid layout ------------------------------------------------------------------

void TFrmDigitacao::cdsDigAfterOpen()
{
    if (cdsDig.fieldIndex(QStringLiteral("ID")) >= 0)
        cdsDig.setIndexFieldNames(QStringLiteral("ID"));
    dsDig->resetColumns();
    const auto& campos = cdsDig.fieldDefs();
    const int n = static_cast<int>(campos.size());
    if (cdsDig.tag == 0) {
        for (const FieldDef& d : campos)
            if (d.type == FieldType::String)
                dsDig->setFieldReadOnly(d.name, true);
        for (int i = qMax(0, n - 3); i < n; ++i)
            dsDig->setFieldVisible(campos[i].name, false);
    } else if (cdsDig.tag == 2) {
        for (const FieldDef& d : campos)
            if (d.type == FieldType::String)
                dsDig->setFieldReadOnly(d.name, true);
        dsDig->setFieldWidth(QStringLiteral("NOME"), 250);
        dsDig->setFieldColor(QStringLiteral("TITULO"), kColunaTitulo);
        dsDig->setFieldTitle(QStringLiteral("SEQ"), S("LINHA"));
        dsDig->setFieldWidth(QStringLiteral("SEQ"), 45);
        dsDig->setFieldReadOnly(QStringLiteral("SEQ"), true);

        dm->qrCliente.open();
        const int exercicio = dm->qrCliente.fieldByName(QStringLiteral("MEXER")).asInteger();
        bool ok = false;
        const int ano = cmbmes->currentText().trimmed().toInt(&ok);
        if (ok && ano == exercicio)
            for (int m = 1; m <= 12; ++m)
                dsDig->setFieldVisible(QStringLiteral("VALOR%1").arg(m), false);
        else if (ok && ano == exercicio - 1)
            for (int m = 13; m <= 24; ++m)
                dsDig->setFieldVisible(QStringLiteral("VALOR%1").arg(m), false);
        dsDig->setFieldVisible(QStringLiteral("FILTRO"), false);
        dm->qrCliente.close();
    }
    DBGrid->applyColumnWidths();
}

void TFrmDigitacao::CAMPOS_VISIVEIS(const std::array<QString, 30>& Titulos, int Primeiro)
{
    int n = 0;
    for (const QString& t : Titulos)
        if (!t.isEmpty())
            ++n;
    for (int i = 0; i < dsDig->gridColumnCount(); ++i) {
        if (i < Primeiro || i - 3 > n) {
            dsDig->setColumnTitle(i, QString());
            dsDig->setColumnReadOnly(i, true);
        } else if (i == 3) {
            continue;
        } else if (i - 4 >= 0 && i - 4 < static_cast<int>(Titulos.size())) {
            dsDig->setColumnTitle(i, Titulos[i - 4]);
            dsDig->setColumnReadOnly(i, false);
        }
    }
    DBGrid->applyColumnWidths();
}

// ---- typing -------------------------------------------------------------------------

bool TFrmDigitacao::DBGridKeyPress(QString& tecla)
{
    const int ti = cdsDig.fieldIndex(QStringLiteral("TITULO"));
    if (cdsDig.active() && ti >= 0 && cdsDig.recordCount() > 0 && !dsDig->readOnly()) {
        const int linha = cdsDig.recNo() - 1;
        if (linha >= 0 && cdsDig.valueAt(linha, ti).toString() == u"TI") {
            ui::dialogs().messageBox(this, S("Esse campo não é digitado ele será calculado posteriormente!"),
                                     S("Linha de Título!"), ui::Icon::Information);
            return false;
        }
    }
    tecla.replace(u'.', u',');
    // Enter commits the cell, and the grid posts each committed cell at once.
    return true;
}

// ---- "Ok" and "Cancela" -------------------------------------------------------------

void TFrmDigitacao::btnokClick()
{
    if (!DBGrid->commitEdit())
        return; // the typed value was refused: keep typing
    try {
        if (cdsDig.active()) {
            // Onto the file as it is now: what another user saved meanwhile
            // stays, and a cell both changed is asked about.
            cdsDig.saveMerging([this](const MergeConflict& c) { return MantemValorDigitado(c); });
            cdsDig.close();
        }
        ModoNavegacao(this);
        dsDig->setReadOnly(true);
        if (CalculaFormulas)
            CAMPOS_CALCULADOS();
        if (AnexoEscolhido() == u"1")
            SOMA_ANEXO_1();
    } catch (const std::exception& e) {
        mostraErro(e);
    }
}

QString PerguntaDeConflito(const MergeConflict& c)
{
    auto texto = [](const Value& v) {
        if (v.isNull())
            return S("(vazio)");
        return v.is<Money>() ? v.get<Money>().formatBr() : v.toString();
    };
    return S("O valor da linha %1 foi alterado por outro usuário para %2. Manter o seu valor %3?")
        .arg(c.row + S(" (") + c.field + S(")"), texto(c.theirs), texto(c.mine));
}

bool TFrmDigitacao::MantemValorDigitado(const MergeConflict& c)
{
    return ui::dialogs().messageBox(this, PerguntaDeConflito(c), kAtencao, ui::Icon::Question, ui::Yes | ui::No) == ui::Yes;
}

void TFrmDigitacao::btncancelClick()
{
    DBGrid->cancelEdit();
    cdsDig.close();
    ModoNavegacao(this);
    dsDig->setReadOnly(true);
}

void TFrmDigitacao::SOMA_ANEXO_1()
{
    if (comboTipo->currentText() == u"RECEITA") {
        SomaTitulosAnexo1Receita(NaPasta(S("NORVA_Anexo1_Receita.xml")));
    } else {
        // The expense file has no totals here: show it again as saved.
        cdsDig.setIndexFieldNames(QString());
        cdsDig.loadFromFile(NaPasta(S("NORVA_Anexo1_Despesa.xml")));
    }
}

void TFrmDigitacao::CAMPOS_CALCULADOS()
{
    CalculaFormulasAnexo3(NaPasta(S("NORVA_Anexo3_") + comboTipo->currentText() + S(".xml")));
}

// ===========================================================================
// Opening
// ===========================================================================

void registraDigitacao()
{
    TFrmPrincipalNORVA::fabricaDigitacao = [](QWidget* parent, const QString& textoRelato) -> QWidget* {
        auto* tela = new TFrmDigitacao(parent);
        tela->relato->setText(textoRelato);
        return tela;
    };
}

namespace {

// The modal window of the entry screen: closing it is leaving the screen.
class JanelaDigitacao : public QDialog {
public:
    using QDialog::QDialog;
    std::function<bool()> antesDeFechar;
    void done(int r) override
    {
        if (antesDeFechar && !antesDeFechar())
            return;
        QDialog::done(r);
    }
};

} // namespace

int AbreDigitacaoModal(QWidget* owner, const QString& textoRelato)
{
    JanelaDigitacao janela(owner);
    janela.setObjectName(QStringLiteral("FrmDigitacaoModal"));
    janela.setWindowTitle(QStringLiteral("FrmDigitacao"));
    janela.setWindowFlags(janela.windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(&janela);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tela = new TFrmDigitacao(&janela);
    tela->relato->setText(textoRelato);
    janela.antesDeFechar = [tela] { return tela->ConfirmaSaida(); };
    layout->addWidget(tela);
    janela.resize(1000, 640);
    QObject::connect(&janela, &QDialog::finished, tela, [tela] { tela->FormClose(); });
    return ui::dialogs().execModal(&janela);
}
