#pragma once
// Diagnostic window: every module loaded into the process (the program and
// each shared library), with what it defines and what it requires.
//
// On this system a module is an ELF object mapped into the process:
//  - "Contains": the symbol version definitions of the module (its
//    DT_VERDEF entries, e.g. "GLIBC_2.34" or "Qt_6"); the base entry, which
//    names the module itself, is flagged "Main Unit" and weak definitions
//    "Weak Unit". The program itself defines none, so its list is empty.
//  - "Requires": the libraries the module needs (its DT_NEEDED entries).
//  - "Description: ": the module's shared-object name (DT_SONAME), only for
//    modules that carry one (never the program itself). No ELF marking says
//    design-only or run-only, so those two lines never appear.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

namespace Ui { class TForm1; }
class QTreeWidget;
class QTreeWidgetItem;

class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    struct Unidade {
        QString nome;
        int flags = 0;   // 1 main unit, 2 package unit, 4 weak unit
    };
    struct Modulo {
        QString arquivo;
        QString descricao;
        std::vector<Unidade> contem;
        QStringList requer;
        int flagsPacote = 0;   // 2 design only, 4 run only
    };
    // The modules of this process, in the order the loader lists them.
    static std::vector<Modulo> modulosCarregados();
    // Flags text of a contained unit (" " when there are none).
    static QString textoFlags(int flags);

    void FormCreate();
    void AdicionaModulo(const Modulo& m);
    void AdicionaUnidade(const QString& nome, bool contida, int flags);

    QTreeWidget* TreeView1() const;
    Ui::TForm1* ui;

private:
    QTreeWidgetItem* NoContem = nullptr;
    QTreeWidgetItem* NoRequer = nullptr;
};

extern TForm1* Form1;
