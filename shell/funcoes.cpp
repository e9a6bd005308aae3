#include "funcoes.h"

#include "NORVAPrincipal.h"
#include "inifile.h"
#include "paths.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <functional>
#include <stdexcept>

namespace {

// Upper-casing of the letters a to z only, as the configuration keys and
// the folder cut compare them.
QString asciiUpper(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return r;
}

// Text up to and including the first "BRIX_8" (compared upper-cased), with
// that word written in upper case; the whole text when there is none.
QString cortaBrix8(const QString& s)
{
    static const QString marca = QStringLiteral("BRIX_8");
    const QString up = asciiUpper(s);
    QString r;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (up.mid(i, marca.size()) == marca) {
            r += marca;
            return r;
        }
        r += s.at(i);
    }
    return r;
}

// Whole-number conversion: leading blanks and a sign allowed, nothing after
// the digits, 32-bit range.
int paraInteiro(const QString& texto)
{
    QString t = texto;
    qsizetype i = 0;
    while (i < t.size() && (t.at(i) == u' ' || t.at(i) == u'\t')) ++i;
    t = t.mid(i);
    bool ok = false;
    qsizetype start = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    bool digits = t.size() > start;
    for (qsizetype k = start; k < t.size() && digits; ++k)
        if (t.at(k) < u'0' || t.at(k) > u'9') digits = false;
    int v = 0;
    if (digits) v = t.toInt(&ok);
    if (!ok)
        throw std::invalid_argument(
            QStringLiteral("'%1' não é um valor inteiro válido").arg(texto).toStdString());
    return v;
}

// Creates the folder (one level) when it does not exist yet.
QString garantePasta(const QString& pasta)
{
    QString local = paths::toNative(pasta);
    while (local.size() > 1 && local.endsWith(u'/')) local.chop(1);
    if (!local.isEmpty() && paths::existsNoCase(local) && QFileInfo(paths::findNoCase(local)).isDir()) return pasta;
    bool criada = false;
    if (!local.isEmpty()) {
        const QFileInfo fi(local);
        QString pai = fi.path();
        const QString nome = fi.fileName();
        const QString paiReal = paths::findNoCase(pai);
        if (!paiReal.isEmpty() && !nome.isEmpty()) criada = QDir(paiReal).mkdir(nome);
    }
    if (!criada)
        throw std::runtime_error(
            (QStringLiteral("Não é possível criar o diretório: ") + pasta).toStdString());
    return pasta;
}

struct Config {
    QString ano, servidor, servidorTabdef, soServidor, base, dir, baseTabdef;
};

Config leConfig()
{
    IniFile ini(CaminhoBrixIni());
    const QString s = QStringLiteral("BRIX");
    Config c;
    c.ano = ini.readString(s, QStringLiteral("Ano"));
    c.servidor = ini.readString(s, QStringLiteral("Servidor"));
    c.servidorTabdef = ini.readString(s, QStringLiteral("ServidorTABDEF"));
    c.soServidor = ini.readString(s, QStringLiteral("SO_Servidor"), QStringLiteral("WINDOWS"));
    c.base = ini.readString(s, QStringLiteral("Caminho_Base_Dados"));
    c.dir = ini.readString(s, QStringLiteral("Diretorio_Servidor"));
    c.baseTabdef = ini.readString(s, QStringLiteral("Caminho_Base_Dados_TABDEF"));
    return c;
}

// The earlier year of a "DA"/"BA" key: the fiscal year minus the number
// that follows the two letters (1 when nothing follows).
QString anoAnterior(const QString& chave, const QString& ano)
{
    const QString resto = chave.mid(2);
    const int n = resto.isEmpty() ? 1 : paraInteiro(resto);
    return QString::number(paraInteiro(ano) - n);
}

QString comBarra(const QString& s) { return s.endsWith(u'\\') ? s : s + u'\\'; }

} // namespace

QString CaminhoBrixIni()
{
    const QString caminho = paths::exeDir() + QStringLiteral("Brix.ini");
    return paths::resolve(caminho);
}

QString RetornaCaminho(const QString& Chave)
{
    const Config c = leConfig();
    const QString chave = asciiUpper(Chave);

    const QString raizBase = cortaBrix8(c.base);
    const QString baseTabdef = c.baseTabdef.isEmpty() ? raizBase : c.baseTabdef;
    const QString servidorTabdef = c.servidorTabdef.isEmpty() ? c.servidor : c.servidorTabdef;
    const QString raizPastas = cortaBrix8(c.dir);
    const QString ano = c.ano;

    if (c.servidor.isEmpty()) {
        // Local mode: every path hangs from the databases' base folder.
        const QString& base = c.base;
        if (chave == u"B" || chave == u"D" || chave == u"BK") return base + "ARQ" + ano + "\\";
        if (chave.startsWith(u"BA") || chave.startsWith(u"DA"))
            return base + "ARQ" + anoAnterior(chave, ano) + "\\";
        if (chave == u"AP") return base;
        if (chave == u"BKAD" || chave == u"BKAB") return garantePasta(base + "ARQ" + ano + "\\BCK\\");
        if (chave == u"TPB" || chave == u"TPD") return garantePasta(base + "ARQ" + ano + "\\TEMP\\");
        if (chave == u"DE") return garantePasta(base + "ARQ" + ano + "\\EXPORTA\\");
        if (chave == u"DI") return garantePasta(base + "ARQ" + ano + "\\IMPORTA\\");
        if (chave == u"RTM") return garantePasta(base + "RTM\\");
        if (chave == u"EXE") return comBarra(raizBase);
        return raizBase.endsWith(u'\\') ? raizBase + "TABDEF\\" : raizBase + "\\TABDEF\\";
    }

    // Server mode: databases as the server sees them, folders as the
    // workstation sees them.
    const QString sep = c.soServidor == u"LINUX" ? QStringLiteral("/") : QStringLiteral("\\");
    const QString& dir = c.dir;
    const QString& base = c.base;
    if (chave == u"D") return dir + "ARQ" + ano + "\\";
    if (chave == u"B") return c.servidor + ":" + base + "ARQ" + ano + sep;
    if (chave.startsWith(u"DA")) return dir + "ARQ" + anoAnterior(chave, ano) + "\\";
    if (chave.startsWith(u"BA")) return c.servidor + ":" + base + "ARQ" + anoAnterior(chave, ano) + sep;
    if (chave == u"TD")
        return raizPastas.endsWith(u'\\') ? raizPastas + "TABDEF\\" : raizPastas + "\\TABDEF\\";
    if (chave == u"TB") {
        const QString t = servidorTabdef + ":" + baseTabdef;
        return t.endsWith(u'\\') ? t + "TABDEF" + sep : t + sep + "TABDEF" + sep;
    }
    if (chave == u"BK") return base + "ARQ" + ano + sep;
    if (chave == u"BKAD" || chave == u"BKAB") {
        const QString p = dir + "ARQ" + ano + "\\BCK\\";
        garantePasta(p);
        return chave == u"BKAD" ? p : base + "ARQ" + ano + sep + "BCK" + sep;
    }
    if (chave == u"AP") return dir;
    if (chave == u"TPD" || chave == u"TPB") {
        const QString p = dir + "ARQ" + ano + "\\TEMP\\";
        garantePasta(p);
        return chave == u"TPD" ? p : base + "ARQ" + ano + sep + "TEMP" + sep;
    }
    if (chave == u"DE") return garantePasta(dir + "ARQ" + ano + "\\EXPORTA\\");
    if (chave == u"DI") return garantePasta(dir + "ARQ" + ano + "\\IMPORTA\\");
    if (chave == u"RTM") return garantePasta(dir + "RTM\\");
    if (chave == u"EXE") return comBarra(raizPastas);
    return {};
}

void FechaBancosSessao()
{
    // This program keeps no session of databases besides the data module's
    // two connections, which stay open for the whole run: with no session
    // databases to close, there is nothing to do here.
}

uint16_t UltimoDiaMes(uint16_t Mes, uint16_t Ano)
{
    int mes = Mes + 1;
    int ano = Ano;
    if (mes > 12) {
        mes = 1;
        ano = Ano + 1;
    }
    const QDate primeiro(ano, mes, 1);
    return static_cast<uint16_t>(primeiro.addDays(-1).day());
}

QString ZerosEsquerda(const QString& Texto, int Largura)
{
    const QString n = QString::number(paraInteiro(Texto));
    if (n.size() >= Largura) return n;
    return QString(Largura - n.size(), u'0') + n;
}

namespace {

enum class Modo { Edicao, Navegacao };

void fundo(QWidget* w, QPalette::ColorRole deOnde)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(deOnde));
    w->setPalette(p);
}

void limpaTexto(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->clear();
}

// A group box of radio buttons stands for the data-aware radio group.
bool ehGrupoDeOpcoes(QWidget* w)
{
    auto* g = qobject_cast<QGroupBox*>(w);
    if (!g) return false;
    for (QObject* o : g->children())
        if (qobject_cast<QRadioButton*>(o)) return true;
    return false;
}

void ajusta(QWidget* w, Modo modo)
{
    const bool edicao = modo == Modo::Edicao;
    const QString nome = w->objectName();
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QDateTimeEdit*>(w) || qobject_cast<QTextEdit*>(w)) {
        w->setEnabled(!edicao);
        fundo(w, edicao ? QPalette::Button : QPalette::Base);
    } else if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QLineEdit*>(w)) {
        w->setEnabled(!edicao);
        fundo(w, edicao ? QPalette::Button : QPalette::Base);
        limpaTexto(w);
    } else if (qobject_cast<QCheckBox*>(w) || ehGrupoDeOpcoes(w)) {
        w->setEnabled(!edicao);
    } else if (qobject_cast<QToolButton*>(w)) {
        const bool cadastro = nome == u"BtnIncluir" || nome == u"BtnAlterar" || nome == u"BtnExcluir" ||
                              nome == u"BtnPesquisar";
        w->setEnabled(cadastro ? !edicao : edicao);
    } else if (qobject_cast<QPushButton*>(w)) {
        const bool confirma = nome == u"btnok" || nome == u"btncancel";
        w->setEnabled(confirma ? edicao : !edicao);
    }
}

// Walks the form's widgets in creation order. Compound controls (combo
// boxes, spin and date boxes, grids and text areas) are switched as a whole;
// their inner parts are not the form's own controls.
void percorre(QWidget* pai, Modo modo)
{
    for (QObject* o : pai->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        ajusta(w, modo);
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) continue;
        if (auto* sa = qobject_cast<QScrollArea*>(w)) {
            if (sa->widget()) {
                ajusta(sa->widget(), modo);
                percorre(sa->widget(), modo);
            }
            continue;
        }
        if (qobject_cast<QAbstractScrollArea*>(w)) continue;
        percorre(w, modo);
    }
}

// Menus and speed buttons of the main window, for a form placed directly
// inside it.
void janelaPrincipal(QWidget* Form, bool habilita)
{
    auto* principal = qobject_cast<QMainWindow*>(Form->parentWidget());
    if (!principal || principal != FrmPrincipalNORVA) return;
    // Every item of the menu, at every level: the items belong to the
    // window, not to the menu bar that shows them.
    std::function<void(const QList<QAction*>&)> itens = [&](const QList<QAction*>& acoes) {
        for (QAction* a : acoes) {
            a->setEnabled(habilita);
            if (QMenu* m = a->menu()) itens(m->actions());
        }
    };
    if (principal->menuBar()) itens(principal->menuBar()->actions());
    for (QToolButton* b : principal->findChildren<QToolButton*>()) {
        if (Form->isAncestorOf(b)) continue;
        b->setEnabled(habilita);
    }
}

} // namespace

void ModoEdicao(QWidget* Form)
{
    if (!Form) return;
    percorre(Form, Modo::Edicao);
    janelaPrincipal(Form, false);
}

void ModoNavegacao(QWidget* Form)
{
    if (!Form) return;
    percorre(Form, Modo::Navegacao);
    janelaPrincipal(Form, true);
}
