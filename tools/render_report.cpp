// Runs one report of the chooser on a freshly generated demo year and saves
// what its preview shows as PDF, as the user would from the preview.
//
//   render_report <relatorio> <saida.pdf> [opções]
//
//   relatorio     anexo1 anexo1b anexo2 anexo3 anexo4 anexo5 anexo6 anexo7
//                 anexo8 gestao anexo10 (the rows of the chooser)
//   --bimestre N  bimester picked in the chooser (1..6, default 2)
//   --mes M       month (reports asked for a month; default: the bimester's last)
//   --respostas X answers to the questions, in order: s = Sim, n = Não
//                 (default: Não to every question)
//   --camara      the client is the municipal chamber
//   --ano AAAA    fiscal year generated (default 2006; the year before too)
//   --arquivos D  copies the files of folder D into the year's data folder
//                 first (results of other reports a report reads); without
//                 it, "gestao" runs annexes 3 and 5 and the personnel-expense
//                 annex of its period first
//
// A report that previews more than once saves the later previews beside
// the first, as <saida>-2.pdf, <saida>-3.pdf... The demo folder is
// generated in a temporary folder that is removed at the end.
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_AnexoGE.h"
#include "f_Anexos.h"
#include "f_impAnexo10.h"
#include "f_impAnexo101.h"
#include "funcoes.h"
#include "generator.h"
#include "paths.h"
#include "report.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace {

struct Opcoes {
    QString relatorio;
    int bimestre = 2;
    int mes = 0;
    bool camara = false;
    int ano = 2006;
    QString arquivos; // files placed in the data folder before the run
};

// Chooser row of each report.
const std::map<QString, int> kLinhas = {
    {QStringLiteral("anexo1"), 0},  {QStringLiteral("anexo1b"), 1}, {QStringLiteral("anexo2"), 2},
    {QStringLiteral("anexo3"), 3},  {QStringLiteral("anexo4"), 4},  {QStringLiteral("anexo5"), 5},
    {QStringLiteral("anexo6"), 6},  {QStringLiteral("anexo7"), 7},  {QStringLiteral("anexo8"), 8},
    {QStringLiteral("gestao"), 10}, {QStringLiteral("anexo10"), 11},
};

// How the modal dialog of a report is filled and confirmed (reports that
// ask for their period in a dialog of their own). Returns the dialog's
// result code.
using Modal = std::function<int(QDialog*, const Opcoes&)>;
const std::map<QString, Modal>& modais()
{
    static const std::map<QString, Modal> m = {
        // The personnel-expense dialog: the month, then "&Imprimir".
        {QStringLiteral("anexo10"),
         [](QDialog* d, const Opcoes& o) {
             auto* a = qobject_cast<TImpAnexo10*>(d);
             if (!a)
                 return int(QDialog::Rejected);
             a->combomes->setCurrentIndex(o.mes - 1);
             a->BtnImprimirClick();
             return int(QDialog::Rejected);
         }},
        // Fiscal management: four-month period of the chosen bimester.
        {QStringLiteral("gestao"),
         [](QDialog* d, const Opcoes& o) {
             auto* f = qobject_cast<TForm101*>(d);
             if (!f)
                 return int(QDialog::Rejected);
             f->RQua->setChecked(true);
             f->RQuaClick();
             f->combomes->setCurrentIndex((o.bimestre + 1) / 2 - 1);
             f->BtnImprimirClick();
             return int(QDialog::Rejected);
         }},
    };
    return m;
}

// Types the net current revenue of annex 3's table of bimester 2q (row
// 00300, its twelve months) as the chamber's figure of four-month period q.
void digitaReceitaDaCamara(int q)
{
    ClientDataSet rcl;
    rcl.loadFromFile(CaminhoDados + QStringLiteral("NORVA_RCL%1.XML").arg(2 * q));
    if (!rcl.locate(QStringLiteral("ID"), Value(QStringLiteral("00300"))))
        return;
    Money receita;
    for (int k = 0; k < 12; ++k) {
        Field f = rcl.fieldByName(k == 0 ? QStringLiteral("MES") : QStringLiteral("MES%1").arg(k));
        receita += f.isNull() ? Money() : f.asMoney();
    }
    ClientDataSet ged;
    CriaAnexoGED(ged, CaminhoDados);
    ged.close();
    ged.clearFieldDefs();
    ged.loadFromFile(CaminhoDados + QStringLiteral("NORVA_ANXGED.XML"));
    if (!ged.locate(QStringLiteral("ID"), Value(QStringLiteral("00010"))))
        return;
    ged.edit();
    ged.fieldByName(QStringLiteral("QUAD%1").arg(q)).setAsMoney(receita);
    ged.post();
    ged.saveToFile();
}

int uso()
{
    std::fprintf(stderr, "uso: render_report <relatorio> <saida.pdf> [--bimestre N] [--mes M] [--respostas snn...] "
                         "[--camara] [--ano AAAA]\nrelatórios:");
    for (const auto& [nome, linha] : kLinhas)
        std::fprintf(stderr, " %s", nome.toLocal8Bit().constData());
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));
    if (argc < 3)
        return uso();
    Opcoes o;
    o.relatorio = QString::fromLocal8Bit(argv[1]).toLower();
    const QString saida = QString::fromLocal8Bit(argv[2]);
    std::vector<int> respostas;
    for (int i = 3; i < argc; ++i) {
        const bool temValor = i + 1 < argc;
        if (!std::strcmp(argv[i], "--bimestre") && temValor)
            o.bimestre = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--mes") && temValor)
            o.mes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--ano") && temValor)
            o.ano = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--arquivos") && temValor)
            o.arquivos = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--camara"))
            o.camara = true;
        else if (!std::strcmp(argv[i], "--respostas") && temValor)
            for (const char* c = argv[++i]; *c; ++c)
                respostas.push_back(*c == 's' || *c == 'S' ? ui::Yes : ui::No);
        else
            return uso();
    }
    const auto linha = kLinhas.find(o.relatorio);
    if (linha == kLinhas.end())
        return uso();
    if (o.bimestre < 1 || o.bimestre > 6 || o.mes < 0 || o.mes > 12 || o.ano < 2003) {
        std::fprintf(stderr, "bimestre deve estar entre 1 e 6, mês entre 1 e 12, ano a partir de 2003\n");
        return 2;
    }
    if (o.mes == 0)
        o.mes = 2 * o.bimestre;

    QTemporaryDir pasta;
    if (!pasta.isValid()) {
        std::fprintf(stderr, "não foi possível criar a pasta temporária\n");
        return 1;
    }
    int previews = 0;
    try {
        db::GeneratorOptions g;
        g.chamber = o.camara;
        db::createDemoFolder(pasta.path(), o.ano, g);
        paths::setExeDir(pasta.path() + QLatin1Char('/'));

        ui::ScriptedDialogs dialogos;
        dialogos.answers = respostas;
        dialogos.defaultAnswer = ui::No;
        dialogos.onPreview = [&](Report& r) {
            ++previews;
            QString nome = saida;
            if (previews > 1) {
                const QFileInfo fi(saida);
                nome = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('-') +
                       QString::number(previews) + QLatin1Char('.') + fi.suffix();
            }
            r.exportTo(nome);
            std::printf("%s\n", nome.toLocal8Bit().constData());
        };
        dialogos.onModal = [&](QDialog* d) {
            const auto m = modais().find(o.relatorio);
            return m == modais().end() ? int(QDialog::Rejected) : m->second(d, o);
        };
        ui::setDialogs(&dialogos);

        Tdm dados;
        dm = &dados;
        dm->Conexao.open();
        CaminhoDados = paths::resolve(RetornaCaminho(QStringLiteral("D")));
        if (!CaminhoDados.endsWith(QLatin1Char('/')))
            CaminhoDados += QLatin1Char('/');
        AnoExercicio = QString::number(o.ano);
        if (!o.arquivos.isEmpty())
            for (const QString& f : QDir(o.arquivos).entryList(QDir::Files))
                QFile::copy(o.arquivos + QLatin1Char('/') + f, CaminhoDados + f);

        {
            TFrmImprime chooser;
            FrmImprime = &chooser;
            chooser.FormShow();
            // The fiscal management report reads what annex 3, annex 5 and
            // the personnel-expense annex leave for its period's end: they
            // run first (their previews not saved, no answers taken).
            if (o.relatorio == QLatin1String("gestao") && o.arquivos.isEmpty()) {
                const Opcoes alvo = o;
                const auto salva = dialogos.onPreview;
                const auto respostasAlvo = dialogos.answers;
                dialogos.onPreview = [](Report&) {};
                dialogos.answers.clear();
                const int q = (o.bimestre + 1) / 2;
                chooser.combomes->setCurrentIndex(2 * q - 1);
                o.mes = 4 * q;
                // A chamber types the municipality's net current revenue:
                // annex 3 is run as for the executive and its figure typed.
                const bool camara = EhCamara;
                EhCamara = false;
                for (const char* r : {"anexo3", "anexo5", "anexo10"}) {
                    o.relatorio = QString::fromLatin1(r);
                    chooser.selecionaLinha(kLinhas.at(o.relatorio));
                    chooser.ListView1Click();
                    EhCamara = camara;
                }
                if (o.camara)
                    digitaReceitaDaCamara(q);
                o = alvo;
                dialogos.onPreview = salva;
                dialogos.answers = respostasAlvo;
            }
            chooser.combomes->setCurrentIndex(o.bimestre - 1);
            chooser.selecionaLinha(linha->second);
            // NORVA_TELA=<file.png>: a picture of the chooser as well.
            const QString tela = qEnvironmentVariable("NORVA_TELA");
            if (!tela.isEmpty()) {
                chooser.resize(900, 560);
                chooser.show();
                QApplication::processEvents();
                chooser.grab().save(tela);
            }
            chooser.ListView1Click();
            FrmImprime = nullptr;
        }
        dm = nullptr;
        ui::setDialogs(nullptr);
        for (const auto& m : dialogos.messages)
            std::fprintf(stderr, "mensagem: %s\n", m.text.toLocal8Bit().constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        return 1;
    }
    if (previews == 0) {
        std::fprintf(stderr, "o relatório não foi gerado\n");
        return 1;
    }
    return 0;
}
