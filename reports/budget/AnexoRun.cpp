#include "AnexoRun.h"

#include "Dados.h"
#include "dataset.h"
#include "espera.h"
#include "f_Aguarde.h"
#include "f_Anexos.h"
#include "funcoes.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

namespace {

QString comBarra(const QString& pasta)
{
    QString p = paths::toNative(pasta);
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

} // namespace

void CopiaArquivoTrabalho(const QString& pasta, const ArquivoTrabalho& arquivo)
{
    const QString dir = comBarra(pasta);
    const QString origem = paths::findNoCase(dir + arquivo.figura);
    if (origem.isEmpty())
        throw DataSetError(QStringLiteral("Arquivo não encontrado: %1").arg(QDir::toNativeSeparators(dir + arquivo.figura)).toStdString());

    // The copy is written beside its final name and renamed over it, so a
    // failed copy never leaves half a file under the working name.
    const QString existente = paths::findNoCase(dir + arquivo.copia);
    const QString destino = existente.isEmpty() ? dir + arquivo.copia : existente;
    const QString temporario = destino + QStringLiteral(".tmp");
    QFile::remove(temporario);
    if (!QFile::copy(origem, temporario))
        throw DataSetError(QStringLiteral("Não foi possível copiar %1 para %2")
                               .arg(QDir::toNativeSeparators(origem), QDir::toNativeSeparators(destino)).toStdString());
    QFile::setPermissions(temporario, QFile::permissions(temporario) | QFileDevice::WriteOwner);
    if (QFile::exists(destino) && !QFile::remove(destino)) {
        QFile::remove(temporario);
        throw DataSetError(QStringLiteral("Não foi possível substituir %1").arg(QDir::toNativeSeparators(destino)).toStdString());
    }
    if (!QFile::rename(temporario, destino)) {
        QFile::remove(temporario);
        throw DataSetError(QStringLiteral("Não foi possível criar %1").arg(QDir::toNativeSeparators(destino)).toStdString());
    }

    if (arquivo.dataset) {
        arquivo.dataset->close();
        arquivo.dataset->loadFromFile(destino);
        arquivo.dataset->open();
        if (!arquivo.indice.isEmpty() && arquivo.dataset->fieldIndex(arquivo.indice.section(QLatin1Char(';'), 0, 0)) >= 0)
            arquivo.dataset->setIndexFieldNames(arquivo.indice);
    }
}

void ApagaArquivoTrabalho(const QString& pasta, const QStringList& copias)
{
    const QString dir = comBarra(pasta);
    for (const QString& nome : copias) {
        const QString achado = paths::findNoCase(dir + nome);
        if (!achado.isEmpty())
            QFile::remove(achado);
    }
}

void MostraAguarde(QWidget* dono, const std::function<void()>& passos)
{
    auto* janela = new TFrmAguarde(dono);
    FrmAguarde = janela;
    struct Libera {
        TFrmAguarde* janela;
        ~Libera()
        {
            if (FrmAguarde == janela)
                FrmAguarde = nullptr;
            delete janela;
        }
    } libera{janela};
    // Statements of the steps run off this thread; only this window takes
    // input meanwhile (its "Cancelar").
    const espera::Janela espera(janela, [janela](bool demorado) { janela->demorado(demorado); });
    janela->mostra();
    if (passos)
        passos();
}

void MaximoAguarde(int maximo)
{
    if (!FrmAguarde)
        return;
    FrmAguarde->gauge1()->setMaximum(maximo);
    FrmAguarde->atualiza();
}

void AvancaAguarde(int posicao)
{
    if (!FrmAguarde)
        return;
    FrmAguarde->gauge1()->setValue(posicao);
    FrmAguarde->atualiza();
}

QPushButton* CriaBotaoCalcula(QWidget* form, std::function<void()> clique)
{
    auto* b = new QPushButton(QStringLiteral("Calcula"), form);
    b->setObjectName(QStringLiteral("btncalcula"));
    QObject::connect(b, &QPushButton::clicked, form, [clique = std::move(clique)] {
        try {
            clique();
        } catch (const std::exception& e) {
            RelataErroAplicacao(e);
        }
    });
    return b;
}

void GravaResultadoGestao(ClientDataSet& tabela, const QString& nome)
{
    tabela.saveToFile(comBarra(RetornaCaminho(QStringLiteral("D"))) + nome);
}

QString MaiusculasAscii(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return r;
}

QString MinusculasAscii(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - 'A' + 'a');
    return r;
}

bool NomeDeCamara(const QString& clnt1)
{
    const QString p = clnt1.normalized(QString::NormalizationForm_C).left(3);
    if (p.size() < 3)
        return false;
    static const QString kAs = QStringLiteral("aáàâãäAÁÀÂÃÄ");
    return (p[0] == QLatin1Char('c') || p[0] == QLatin1Char('C')) && kAs.contains(p[1]) &&
           (p[2] == QLatin1Char('m') || p[2] == QLatin1Char('M'));
}

Cabecalho PreencheCabecalho(const QString& textoBimestre)
{
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    Cabecalho c;
    c.cliente = cli.fieldByName(QStringLiteral("CLNT1")).asString();
    c.municipio = QStringLiteral("MUNICIPIO: ") + cli.fieldByName(QStringLiteral("CID")).asString();
    c.exercicio = cli.fieldByName(QStringLiteral("MEXER")).asString();
    c.periodo = textoBimestre.left(1) + QStringLiteral("º BIMESTRE DE ") + c.exercicio;
    c.chave = MaiusculasAscii(c.cliente.left(3));
    c.bimestre = textoBimestre.left(1) + QStringLiteral("º bimestre de ") + c.exercicio.trimmed();
    return c;
}

QStringList AnexoRun::copias() const
{
    QStringList r;
    for (const auto& a : arquivos)
        r << a.copia;
    return r;
}

namespace {

// The working copy's name in a message becomes the figure file's: that is
// the file the user knows and types.
QString NomeDaFigura(QString texto, const std::vector<ArquivoTrabalho>& arquivos)
{
    for (const auto& a : arquivos) {
        const QRegularExpression copia(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(a.copia)),
                                       QRegularExpression::CaseInsensitiveOption);
        texto.replace(copia, a.figura);
    }
    return texto;
}

} // namespace

void AnexoRun::executa()
{
    auto prepara = [this] {
        if (CriaAnexoN)
            CriaAnexoN();
        for (const auto& a : arquivos)
            CopiaArquivoTrabalho(pasta, a);
    };
    auto calculaSo = [&] {
        if (preparaDentroDoAguarde)
            prepara();
        if (CalculaLinhas)
            CalculaLinhas();
        if (CalculaTotais)
            CalculaTotais();
    };
    // A value out of range or a missing column says which file (and line)
    // it is about.
    auto calcula = [&] {
        try {
            calculaSo();
        } catch (const MoneyOverflow& e) {
            QString texto = QString::fromUtf8(e.what());
            const QString onde = ClientDataSet::lastFieldPlace();
            if (!onde.isEmpty())
                texto += QStringLiteral(" (") + onde + QLatin1Char(')');
            throw MoneyOverflow(NomeDaFigura(texto, arquivos).toStdString());
        } catch (const DataSetError& e) {
            throw DataSetError(NomeDaFigura(QString::fromUtf8(e.what()), arquivos).toStdString());
        }
    };

    if (!preparaDentroDoAguarde)
        prepara();
    if (mostraAguarde)
        MostraAguarde(dono, calcula);
    else
        calcula();
    if (EscreveCabecalho)
        EscreveCabecalho();
    if (Visualiza)
        Visualiza();
    if (GravaResultados)
        GravaResultados();
    if (ExportaPlanilhaTCE)
        ExportaPlanilhaTCE();
    if (FechaDados)
        FechaDados();
    if (apagaCopias)
        ApagaArquivoTrabalho(pasta, copias());
}
