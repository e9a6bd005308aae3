// Picture of the data-entry screen: generates a demo folder (Brix.ini and the
// databases of the year and the year before) in a temporary folder, starts
// the main window on it, opens the entry screen on the annex-1 revenue file
// with some typed figures (and the title lines computed by "Ok") and saves a
// PNG of the main window.
//
//   shot_entry <output.png> [width height]
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "datasetmodel.h"
#include "dialogs.h"
#include "f_Digitacao.h"
#include "generator.h"
#include "paths.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {

// Picks the first item whose first five characters, trimmed, equal the key, or whose whole text
// does; an item "1    Receita" matches key "1". With no match the combo keeps its current index.
void escolhe(QComboBox* c, const QString& chave)
{
    for (int i = 0; i < c->count(); ++i)
        if (c->itemText(i).left(5).trimmed() == chave || c->itemText(i) == chave) {
            c->setCurrentIndex(i);
            return;
        }
}

// Scans the records from the first and returns the first whose ID reads as `id`; returns -1 when
// none does, and also for an empty file.
int linha(TFrmDigitacao* t, const char* id)
{
    const int f = t->cdsDig.fieldIndex(QStringLiteral("ID"));
    for (int r = 0; r < t->cdsDig.recordCount(); ++r)
        if (t->cdsDig.valueAt(r, f).toString() == QLatin1String(id))
            return r;
    return -1;
}

// Types through the grid's model with EditRole, as a user would in the grid. It does nothing when
// the ID row or the field's column is absent.
void digita(TFrmDigitacao* t, const char* id, const char* campo, const char* valor)
{
    const int r = linha(t, id);
    const int c = t->dsDig->columnOfField(QString::fromLatin1(campo));
    if (r >= 0 && c >= 0)
        t->dsDig->setData(t->dsDig->index(r, c), QString::fromLatin1(valor), Qt::EditRole);
}

void preencheAnexo1(TFrmDigitacao* t)
{
    // Each selection is followed by its change handler, and the annex comes before the type, so
    // btnmes loads the annex-1 revenue file.
    escolhe(t->cmbAnexos, QStringLiteral("1"));
    t->cmbAnexosChange();
    escolhe(t->comboTipo, QStringLiteral("RECEITA"));
    t->comboTipoChange();
    t->btnmes->click();

    struct {
        const char* id;
        const char* anual;
        const char* previsto;
        const char* realizado;
    } figuras[] = {
        {"00040", "1250000", "208333.33", "187540.12"}, {"00050", "2340000", "390000", "402310.55"},
        {"00060", "480000", "80000", "76412.9"},        {"00065", "310000", "51666.67", "49870.03"},
        {"00070", "215000", "35833.33", "31022.4"},     {"00090", "98000", "16333.33", "15870"},
        {"00100", "152000", "25333.33", "30410.77"},    {"00140", "18650000", "3108333.33", "3201447.19"},
        {"00145", "-2450000", "-408333.33", "-411230.5"}, {"00150", "87000", "14500", "9870.25"},
        {"00190", "600000", "0", "0"},                  {"00200", "45000", "7500", "0"},
        {"00220", "1200000", "200000", "150000"},
    };
    for (const auto& f : figuras) {
        digita(t, f.id, "PREVISAO_ANUAL", f.anual);
        digita(t, f.id, "PREVISAO_ATUALIZADA", f.anual);
        digita(t, f.id, "PREVISTO_BIM1", f.previsto);
        digita(t, f.id, "REALIZADO_BIM1", f.realizado);
    }
    t->btnok->click();   // saves and computes the title lines
    t->btnmes->click();  // and loads the file again for typing
    // After the reload, the current cell is set to the realized figure of row 00050, and the view
    // is scrolled back to the first row.
    const int r = linha(t, "00050");
    const int c = t->dsDig->columnOfField(QStringLiteral("REALIZADO_BIM1"));
    if (r >= 0 && c >= 0) {
        t->DBGrid->setCurrentIndex(t->dsDig->index(r, c));
        t->DBGrid->scrollTo(t->dsDig->index(0, 0));
    }
    t->DBGrid->setFocus();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));
    if (argc < 2) {
        std::fprintf(stderr, "uso: shot_entry <arquivo.png> [largura altura]\n");
        return 2;
    }
    const QString saida = QString::fromLocal8Bit(argv[1]);
    // Width and height are read only when both are given. A lone width falls back to 1366x768, and
    // a non-numeric value gives 0.
    const int largura = argc > 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 1366;
    const int altura = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 768;

    QTemporaryDir pasta;
    if (!pasta.isValid())
        return 1;
    const QString base = pasta.path() + u'/';
    db::createDemoFolder(base, 2006);
    paths::setExeDir(base);

    // Messages (the missing help file at start) are answered silently.
    ui::ScriptedDialogs dialogos;
    ui::setDialogs(&dialogos);

    dm = new Tdm;
    registraDigitacao();
    auto* principal = new TFrmPrincipalNORVA;
    // A start-up that ended early prints the texts of the messages answered so far.
    if (principal->terminated()) {
        std::fprintf(stderr, "%s\n", qPrintable(dialogos.texts().join(u'\n')));
        return 1;
    }
    principal->resize(largura, altura);
    principal->show();
    // SHOT_ANEXO=10-b pictures the personnel-expense grid instead.
    const QString outro = qEnvironmentVariable("SHOT_ANEXO");
    // "10" or "10-b" opens the fiscal-management entry screen on that annex and on the year 2006.
    // Any other non-empty value opens the budget-execution screen, but it is left without typed
    // figures.
    if (outro == u"10-b" || outro == u"10") {
        principal->GestoFiscal1Click();
        auto* t = qobject_cast<TFrmDigitacao*>(principal->telaAtiva());
        if (!t)
            return 1;
        t->cmbAnexos->hidePopup();
        escolhe(t->cmbAnexos, outro);
        t->cmbAnexosChange();
        escolhe(t->cmbmes, QStringLiteral("2006"));
        t->cmbmesChange();
        t->btnmes->click();
    } else {
        principal->ExecuoOramentria1Click();
    }
    auto* t = qobject_cast<TFrmDigitacao*>(principal->telaAtiva());
    if (!t)
        return 1;
    if (outro.isEmpty())
        preencheAnexo1(t);

    int resultado = 1;
    // The grab happens 800 ms after the loop starts, with pending events processed first. The exit
    // code is 0 only if the PNG was saved, and only then is its path printed.
    QTimer::singleShot(800, &app, [&] {
        principal->activateWindow();
        QApplication::processEvents();
        resultado = principal->grab().save(saida) ? 0 : 1;
        if (resultado == 0)
            QTextStream(stdout) << saida << "\n";
        app.quit();
    });
    app.exec();

    // The main window is deleted before dm, the reverse of their creation.
    delete principal;
    delete dm;
    dm = nullptr;
    ui::setDialogs(nullptr);
    return resultado;
}
