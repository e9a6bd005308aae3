/*
 * Runs the shared sequence of an annex report and provides its helpers. Figure files are copied
 * whole into working copies and loaded into the form's datasets. Copies used by a single run get a
 * name unique to that run and are deleted when it ends, and copies older than two days are swept.
 * The progress window is reached through the global FrmAguarde, which MostraAguarde sets and
 * restores so that nested runs each drive their own window. The remaining helpers build the report
 * heading, the run button and ASCII-only case changes. executa chains the optional steps in a
 * fixed order, and an error from any step stops the steps after it.
 */
#include "AnexoRun.h"

#include "Dados.h"
#include "dataset.h"
#include "espera.h"
#include "f_Aguarde.h"
#include "f_Anexos.h"
#include "funcoes.h"
#include "paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRandomGenerator>

#include <atomic>

namespace {

QString comBarra(const QString& pasta)
{
    // An empty folder stays empty, so names resolve as relative paths.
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

    // The copy goes through a temporary file of a name no other run picks and
    // is renamed over the working name: a run that reads the working copy
    // meanwhile finds the old copy or the new one, never half of one.
    const QString existente = paths::findNoCase(dir + arquivo.copia);
    // Reusing the name as the existing file spells it overwrites that file instead of creating a
    // second one that differs only in letter case.
    const QString destino = existente.isEmpty() ? dir + arquivo.copia : existente;
    const std::optional<QByteArray> conteudo = readWholeFile(origem);
    if (!conteudo)
        throw DataSetError(QStringLiteral("Não foi possível copiar %1 para %2")
                               .arg(QDir::toNativeSeparators(origem), QDir::toNativeSeparators(destino)).toStdString());
    writeFileAtomically(destino, *conteudo, false);

    if (arquivo.dataset) {
        arquivo.dataset->close();
        arquivo.dataset->loadFromFile(destino);
        arquivo.dataset->open();
        // The index is applied only when the first field of a ';'-separated list exists in the
        // loaded copy. For "ID;SEQ", ID is checked; otherwise the rows stay in file order.
        if (!arquivo.indice.isEmpty() && arquivo.dataset->fieldIndex(arquivo.indice.section(QLatin1Char(';'), 0, 0)) >= 0)
            arquivo.dataset->setIndexFieldNames(arquivo.indice);
    }
}

QString CopiaDaExecucao(const QString& copia)
{
    // The counter is shared by every call in the process. With the process id and 24 random bits,
    // names differ within one process and across processes.
    static std::atomic<unsigned> numero{0};
    const QFileInfo fi(copia);
    // The random part is masked to 24 bits and printed as six lowercase hex digits, zero-padded.
    const QString marca = QStringLiteral("%1-%2-%3")
                              .arg(QCoreApplication::applicationPid())
                              .arg(numero++)
                              .arg(QRandomGenerator::system()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    return fi.completeBaseName() + QLatin1Char('~') + marca + QLatin1Char('.') + fi.suffix();
}

QFileInfoList CopiasDeTrabalho(const QString& pasta, const QString& copia)
{
    const QFileInfo fi(copia);
    QFileInfoList r;
    const QString fixa = paths::findNoCase(comBarra(pasta) + copia);
    if (!fixa.isEmpty())
        r << QFileInfo(fixa);
    QDir dir(comBarra(pasta));
    // The wildcard pattern only matches names containing '~', so the fixed-name copy found above
    // is not listed twice.
    r << dir.entryInfoList({fi.completeBaseName() + QStringLiteral("~*.") + fi.suffix()}, QDir::Files | QDir::Hidden);
    return r;
}

void ApagaCopiasAbandonadas(const QString& pasta, const QString& copia)
{
    const QDateTime limite = QDateTime::currentDateTime().addDays(-2);
    // Only names with '~' qualify, so the fixed-name copy kept for other reports is never removed
    // here.
    for (const QFileInfo& a : CopiasDeTrabalho(pasta, copia))
        if (a.fileName().contains(QLatin1Char('~')) && a.lastModified() < limite)
            QFile::remove(a.absoluteFilePath());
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
    // A run started meanwhile (from a message box of this one) has its own
    // window; this one is the window again when that run ends.
    struct Libera {
        TFrmAguarde* janela;
        TFrmAguarde* anterior;
        ~Libera()
        {
            // The global is restored only if it still points at this window. A nested run has
            // already put back its own predecessor, because its Libera is destroyed first.
            if (FrmAguarde == janela)
                FrmAguarde = anterior;
            delete janela;
        }
    } libera{janela, FrmAguarde};
    FrmAguarde = janela;
    // Statements of the steps run off this thread; only this window takes
    // input meanwhile (its "Cancelar").
    const espera::Janela espera(janela, [janela](bool demorado) { janela->demorado(demorado); });
    janela->mostra();
    // An empty function just shows the window and then frees it.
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
    // The form is the connection's context, so the slot goes away with the form. Only exceptions
    // derived from std::exception are caught and reported.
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
    // Only a to z change, so "ação" becomes "AçãO".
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
    // Judged after any blanks the name was typed with.
    const QString p = clnt1.trimmed().normalized(QString::NormalizationForm_C).left(3);
    // NFC composition turns a decomposed "a" plus combining accent into one character before the
    // three-character test. Names shorter than three characters are not chambers.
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
    // Only the first character of the bimester text is used: "2º Bimestre" with MEXER "2006" gives
    // "2º BIMESTRE DE 2006". periodo keeps blanks around MEXER, while bimestre trims them.
    c.periodo = textoBimestre.left(1) + QStringLiteral("º BIMESTRE DE ") + c.exercicio;
    c.chave = MaiusculasAscii(c.cliente.left(3));
    c.bimestre = textoBimestre.left(1) + QStringLiteral("º bimestre de ") + c.exercicio.trimmed();
    return c;
}

QStringList AnexoRun::copias() const
{
    // These are the configured names, not the per-run names made by CopiaDaExecucao.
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
        // The copy as named, or a run's own copy of it (CopiaDaExecucao).
        const QFileInfo fi(a.copia);
        // The optional "~" plus hex digits and dashes matches the names made by CopiaDaExecucao.
        // For example, "norva_anexo1_receita2~4711-0-3fa9c1.xml" in any case becomes the figure's
        // name.
        const QRegularExpression copia(QStringLiteral("\\b%1(?:~[0-9a-f-]+)?\\.%2\\b")
                                           .arg(QRegularExpression::escape(fi.completeBaseName()),
                                                QRegularExpression::escape(fi.suffix())),
                                       QRegularExpression::CaseInsensitiveOption);
        texto.replace(copia, a.figura);
    }
    return texto;
}

} // namespace

void AnexoRun::executa()
{
    // Copies only this run uses get names of this run alone, and go when it
    // ends, also when a step fails; copies kept for other reports keep their
    // names.
    struct Copias {
        QString pasta;
        QStringList nomes;
        // The destructor deletes every recorded per-run copy on any exit, including an exception,
        // since the object outlives all the steps.
        ~Copias() { ApagaArquivoTrabalho(pasta, nomes); }
    } daExecucao{pasta, {}};
    auto prepara = [this, &daExecucao] {
        // The builder runs before any copy, so the figure files the copies read are already made.
        if (CriaAnexoN)
            CriaAnexoN();
        for (const auto& a : arquivos) {
            if (!apagaCopias) {
                CopiaArquivoTrabalho(pasta, a);
                continue;
            }
            ApagaCopiasAbandonadas(pasta, a.copia);
            // The per-run entry keeps the same dataset and index; only the name differs.
            ArquivoTrabalho propria = a;
            propria.copia = CopiaDaExecucao(a.copia);
            // The name is recorded before copying, so a copy that fails midway is still deleted.
            daExecucao.nomes << propria.copia;
            CopiaArquivoTrabalho(pasta, propria);
        }
    };
    auto calculaSo = [&] {
        // Inside the progress window, a preparation error also gets the figure-name rewriting of
        // calcula.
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
    // Without the window, AvancaAguarde and MaximoAguarde do nothing during the calculation.
    if (mostraAguarde)
        MostraAguarde(dono, calcula);
    else
        calcula();
    // Each empty step is skipped. An exception from any step stops those after it, while the
    // Copias destructor still removes the run's copies.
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
}
