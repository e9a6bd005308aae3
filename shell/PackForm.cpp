/*
 * Lists every module loaded into the process in a tree. dl_iterate_phdr calls adicionaModulo once
 * per module, and each call turns that module's ELF dynamic section into a Modulo. FormCreate then
 * gives each Modulo a root item with "Contains" and "Requires" children through AdicionaModulo and
 * AdicionaUnidade. The constructor styles the tree and fills it straight away. Form1 points to the
 * most recently built dialog.
 */
#include "PackForm.h"

#include "ui_PackForm.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QKeyEvent>
#include <QTreeWidget>

#include <elf.h>
#include <link.h>

TForm1* Form1 = nullptr;

namespace {

// Carries the output vector and a running count, so the callback can tell the first module (the
// program itself) from the rest.
struct Coleta {
    std::vector<TForm1::Modulo>* modulos;
    int indice = 0;
};

// Called by dl_iterate_phdr for each module in turn; returning 0 keeps the iteration going.
int adicionaModulo(struct dl_phdr_info* info, size_t, void* data)
{
    auto* coleta = static_cast<Coleta*>(data);
    TForm1::Modulo m;
    m.arquivo = QFile::decodeName(info->dlpi_name ? info->dlpi_name : "");
    if (m.arquivo.isEmpty()) {
        // The loader lists the program itself first, without a name.
        m.arquivo = coleta->indice == 0 ? QFile::symLinkTarget(QStringLiteral("/proc/self/exe")) : QStringLiteral("(unnamed)");
    }
    ++coleta->indice;

    // The PT_DYNAMIC header's address is the load address plus p_vaddr; a module without one is
    // still recorded, with only its file name.
    const ElfW(Dyn)* dyn = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);

    if (dyn) {
        // The loader relocates some entries of the dynamic section in place
        // and leaves others as offsets from the load address.
        const auto endereco = [info](ElfW(Addr) p) -> ElfW(Addr) { return p < info->dlpi_addr ? p + info->dlpi_addr : p; };
        // Zero marks an entry as absent; soname uses -1 because string-table offset 0 is a valid
        // offset.
        ElfW(Addr) strtab = 0, verdef = 0;
        long verdefnum = 0;
        long soname = -1;
        std::vector<long> needed;
        // The table ends at DT_NULL; DT_NEEDED can repeat, so the libraries are kept in the order
        // the table lists them.
        for (const ElfW(Dyn)* d = dyn; d->d_tag != DT_NULL; ++d) {
            switch (d->d_tag) {
            case DT_STRTAB: strtab = endereco(d->d_un.d_ptr); break;
            case DT_NEEDED: needed.push_back(static_cast<long>(d->d_un.d_val)); break;
            case DT_SONAME: soname = static_cast<long>(d->d_un.d_val); break;
            case DT_VERDEF: verdef = endereco(d->d_un.d_ptr); break;
            case DT_VERDEFNUM: verdefnum = static_cast<long>(d->d_un.d_val); break;
            default: break;
            }
        }
        // Every name is an offset into DT_STRTAB, so a module without it keeps empty requer,
        // descricao and contem.
        if (strtab) {
            const char* strings = reinterpret_cast<const char*>(strtab);
            for (long off : needed) m.requer << QString::fromUtf8(strings + off);
            if (soname >= 0) m.descricao = QString::fromUtf8(strings + soname);
            // Version definitions form a chain linked by byte offsets (vd_next). Only the first
            // auxiliary entry is read, for the definition's name. The walk stops at verdefnum
            // entries or at vd_next 0, whichever comes first.
            if (verdef && verdefnum > 0) {
                auto* vd = reinterpret_cast<const ElfW(Verdef)*>(verdef);
                for (long n = 0; n < verdefnum; ++n) {
                    auto* aux = reinterpret_cast<const ElfW(Verdaux)*>(reinterpret_cast<const char*>(vd) + vd->vd_aux);
                    TForm1::Unidade u;
                    u.nome = QString::fromUtf8(strings + aux->vda_name);
                    // This reader sets only flags 1 and 4, never 2.
                    if (vd->vd_flags & VER_FLG_BASE) u.flags |= 1;
                    if (vd->vd_flags & VER_FLG_WEAK) u.flags |= 4;
                    m.contem.push_back(u);
                    if (vd->vd_next == 0) break;
                    vd = reinterpret_cast<const ElfW(Verdef)*>(reinterpret_cast<const char*>(vd) + vd->vd_next);
                }
            }
        }
    }
    coleta->modulos->push_back(std::move(m));
    return 0;   // go on with the next module
}

} // namespace

// Font, colour and indentation are set before FormCreate, so the tree is filled as soon as it is
// built.
TForm1::TForm1(QWidget* parent) : QDialog(parent), ui(new Ui::TForm1)
{
    ui->setupUi(this);
    Form1 = this;
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    ui->TreeView1->setFont(f);
    QPalette p = ui->TreeView1->palette();
    p.setColor(QPalette::Text, QColor(0, 255, 0));   // lime
    ui->TreeView1->setPalette(p);
    ui->TreeView1->setIndentation(19);
    FormCreate();
}

TForm1::~TForm1()
{
    delete ui;
    // Clears the global only while it still points here, so a newer dialog keeps its pointer.
    if (Form1 == this) Form1 = nullptr;
}

QTreeWidget* TForm1::TreeView1() const { return ui->TreeView1; }

std::vector<TForm1::Modulo> TForm1::modulosCarregados()
{
    std::vector<Modulo> modulos;
    Coleta coleta{&modulos};
    dl_iterate_phdr(adicionaModulo, &coleta);
    return modulos;
}

// Example: flags 5 gives " Main Unit Weak Unit ", then " ( Main Unit Weak Unit )"; flags 0 leaves
// " ".
QString TForm1::textoFlags(int flags)
{
    QString s = QStringLiteral(" ");
    if (flags & 1) s += QStringLiteral("Main Unit ");
    if (flags & 2) s += QStringLiteral("Package Unit ");
    if (flags & 4) s += QStringLiteral("Weak Unit ");
    if (s != u" ") s = QStringLiteral(" (") + s + QStringLiteral(")");
    return s;
}

void TForm1::FormCreate()
{
    // Clearing first lets FormCreate be called again without duplicating the modules.
    ui->TreeView1->clear();
    for (const Modulo& m : modulosCarregados()) AdicionaModulo(m);
}

// NoContem and NoRequer are replaced for each module, and AdicionaUnidade adds to whichever pair
// was made last. The package flag lines only appear together with a description.
void TForm1::AdicionaModulo(const Modulo& m)
{
    auto* raiz = new QTreeWidgetItem(ui->TreeView1, QStringList{m.arquivo});
    NoContem = new QTreeWidgetItem(raiz, QStringList{QStringLiteral("Contains")});
    NoRequer = new QTreeWidgetItem(raiz, QStringList{QStringLiteral("Requires")});
    for (const Unidade& u : m.contem) AdicionaUnidade(u.nome, true, u.flags);
    for (const QString& r : m.requer) AdicionaUnidade(r, false, 0);
    if (!m.descricao.isEmpty()) {
        new QTreeWidgetItem(raiz, QStringList{QStringLiteral("Description: ") + m.descricao});
        if (m.flagsPacote & 2) new QTreeWidgetItem(raiz, QStringList{QStringLiteral("Design Only")});
        if (m.flagsPacote & 4) new QTreeWidgetItem(raiz, QStringList{QStringLiteral("Run Only")});
    }
}

// Contained units get their flags text appended; required libraries show only their name.
void TForm1::AdicionaUnidade(const QString& nome, bool contida, int flags)
{
    if (contida) new QTreeWidgetItem(NoContem, QStringList{nome + textoFlags(flags)});
    else new QTreeWidgetItem(NoRequer, QStringList{nome});
}
