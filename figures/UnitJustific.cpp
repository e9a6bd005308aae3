#include "UnitJustific.h"

#include "NORVAPrincipal.h"
#include "dialogs.h"
#include "f_Anexo7.h"
#include "f_Digitacao.h"
#include "f_Figura.h"
#include "sinais.h"

#include "ui_UnitJustific.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>

#include <algorithm>

namespace {
const char* const kArquivo = "NORVA_Anx7Jus.XML";
}

TFormJustific::TFormJustific(QWidget* parent)
    : QDialog(parent), cdsJus(QStringLiteral("cdsJus")), ui(new Ui::FormJustific)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FormJustific"));
    setAttribute(Qt::WA_DeleteOnClose);
    Label1 = ui->Label1;
    DBMemo1 = ui->DBMemo1;
    BitBtn1 = ui->BitBtn1;

    // Teal header with the white bold caption.
    ui->Panel1->setAutoFillBackground(true);
    QPalette p = ui->Panel1->palette();
    p.setColor(QPalette::Window, QColor(0x00, 0x80, 0x80));
    p.setColor(QPalette::WindowText, Qt::white);
    ui->Panel1->setPalette(p);
    Label1->setPalette(p);
    QFont f = Label1->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    Label1->setFont(f);

    connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this] { limitaTexto(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

TFormJustific::~TFormJustific() { delete ui; }

void TFormJustific::limitaTexto()
{
    if (limitando_)
        return;
    const QString texto = DBMemo1->toPlainText();
    // Typing never makes a text longer than the limit, nor longer than the
    // stored text was when it exceeded the limit already.
    const qsizetype limite = std::max<qsizetype>(kMaxCaracteres, textoMostrado_.size());
    if (texto.size() <= limite) {
        textoAceito_ = texto;
        return;
    }
    // Text beyond the limit cannot be typed (nor pasted): of what was just
    // typed or pasted only what fits is kept, and the text around it stays
    // as it was.
    const QString& antes = textoAceito_;
    qsizetype inicio = 0;
    while (inicio < antes.size() && inicio < texto.size() && antes[inicio] == texto[inicio])
        ++inicio;
    qsizetype fim = 0;
    while (fim < antes.size() - inicio && fim < texto.size() - inicio &&
           antes[antes.size() - 1 - fim] == texto[texto.size() - 1 - fim])
        ++fim;
    QString novo;
    qsizetype cursor = 0;
    if (inicio + fim <= limite) {
        const QString inserido = texto.mid(inicio, texto.size() - inicio - fim);
        novo = texto.left(inicio) + inserido.left(limite - inicio - fim) + texto.right(fim);
        cursor = novo.size() - fim;
    } else {
        novo = texto.left(limite);
        cursor = novo.size();
    }
    limitando_ = true;
    DBMemo1->setPlainText(novo);
    QTextCursor c = DBMemo1->textCursor();
    c.setPosition(static_cast<int>(cursor));
    DBMemo1->setTextCursor(c);
    limitando_ = false;
    textoAceito_ = novo;
}

void TFormJustific::FormShow()
{
    CriaJustificativaAnexo7(cdsJus, CaminhoDados);
    const int codigo = CodigoRegistro();

    cdsJus.close();
    cdsJus.clearFieldDefs();
    cdsJus.setFileName(QString());
    cdsJus.setFilter(QStringLiteral("Codigo=%1").arg(codigo));
    cdsJus.setFiltered(true);

    cdsJus.loadFromFile(figura::Caminho(CaminhoDados, QString::fromLatin1(kArquivo)));
    if (cdsJus.isEmpty()) {
        cdsJus.append();
        cdsJus.fieldByName(QStringLiteral("Codigo")).setAsInteger(codigo);
        cdsJus.post();
    }
    cdsJus.first();
    limitando_ = true;
    // The stored text loads whole, however long.
    DBMemo1->setPlainText(cdsJus.fieldByName(QStringLiteral("DESCRICAO")).asString());
    textoAceito_ = DBMemo1->toPlainText();
    textoMostrado_ = textoAceito_;
    limitando_ = false;
    QTextCursor c = DBMemo1->textCursor();
    c.movePosition(QTextCursor::End);
    DBMemo1->setTextCursor(c);
    cdsJus.edit();
    DBMemo1->setFocus();
}

void TFormJustific::BitBtn1Click()
{
    try {
        if (cdsJus.state() == ClientDataSet::State::Edit || cdsJus.state() == ClientDataSet::State::Insert) {
            // A text the user did not edit is saved exactly as stored (the
            // memo may have shown its line breaks differently).
            const QString texto = DBMemo1->toPlainText();
            Field descricao = cdsJus.fieldByName(QStringLiteral("DESCRICAO"));
            if (texto != textoMostrado_) {
                if (texto.isEmpty())
                    descricao.clear();
                else
                    descricao.setAsString(texto);
            }
            cdsJus.post();
            // Onto the file as it is now, record by record: another user's
            // record stays, and the same record changed by both is asked.
            cdsJus.saveMerging([this](const MergeConflict& c) {
                return ui::dialogs().messageBox(this, PerguntaDeConflito(c), QStringLiteral("Atenção"), ui::Icon::Question,
                                                ui::Yes | ui::No) == ui::Yes;
            });
        }
    } catch (const std::exception& e) {
        // The text stays in the window: the user may try again or give up.
        if (cdsJus.active() && cdsJus.state() == ClientDataSet::State::Browse) {
            try {
                cdsJus.edit();
            } catch (...) {
            }
        }
        QString titulo = QApplication::applicationName();
        if (titulo.isEmpty())
            titulo = QStringLiteral("NORVA");
        ui::dialogs().messageBox(this, QString::fromUtf8(e.what()), titulo, ui::Icon::Error);
        return;
    }
    FormClose();
    accept();
}

void TFormJustific::FormClose()
{
    // Whatever was not saved by "OK" is dropped with the window.
    try {
        if (cdsJus.active() && cdsJus.state() != ClientDataSet::State::Browse)
            cdsJus.cancel();
        cdsJus.close();
    } catch (...) {
    }
}

bool TFormJustific::TemAlteracoes() const
{
    return cdsJus.active() && cdsJus.state() != ClientDataSet::State::Browse &&
           DBMemo1->toPlainText() != textoMostrado_;
}

bool TFormJustific::ConfirmaSaida()
{
    if (sinais::encerramentoPedido() || !TemAlteracoes())
        return true;
    const int resposta = ui::dialogs().messageBox(this, QStringLiteral("Deseja gravar as alterações?"),
                                                  QStringLiteral("Atenção"), ui::Icon::Question,
                                                  ui::Yes | ui::No | ui::Cancel);
    if (resposta == ui::Yes) {
        // Saved as "OK" saves; a save that failed was reported and the
        // window stays, the text still in it.
        setResult(QDialog::Rejected);
        BitBtn1Click();
        return result() == QDialog::Accepted;
    }
    return resposta == ui::No;
}

void TFormJustific::closeEvent(QCloseEvent* event)
{
    if (!ConfirmaSaida()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TFormJustific::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int AbreJustificativa(QWidget* owner, int Tag)
{
    TFormJustific* janela = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName().compare(QStringLiteral("FormJustific"), Qt::CaseInsensitive) == 0) {
            janela = qobject_cast<TFormJustific*>(w);
            if (janela)
                break;
        }
    }
    if (!janela)
        janela = new TFormJustific(owner);
    janela->Tag = Tag;
    QPointer<TFormJustific> guarda = janela;
    try {
        janela->FormShow();
    } catch (...) {
        delete janela;
        throw;
    }
    const int resultado = ui::dialogs().execModal(janela);
    // The window releases itself when closed; one that was never shown (or
    // is still around) goes now.
    if (guarda) {
        guarda->FormClose();
        delete guarda.data();
    }
    return resultado;
}
