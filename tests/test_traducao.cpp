// Qt's own windows in Brazilian Portuguese once the program's start-up has
// loaded Qt's translations.
#include "TraducaoQt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(TraducaoQt, StandardButtonsSpeakPortuguese)
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so both are static
    // to outlive it.
    static int argc = 1;
    static char arg0[] = "test_traducao";
    static char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);

    // Before the translations load, the button reads "&Yes"; this shows that the Portuguese texts
    // checked later come from CarregaTraducoesQt and not from a default.
    QDialogButtonBox antes(QDialogButtonBox::Yes | QDialogButtonBox::No);
    ASSERT_EQ(antes.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Yes"));

    ASSERT_TRUE(CarregaTraducoesQt(app)) << "Qt's pt_BR translations (qt6-translations-l10n) are not installed";
    QMessageBox caixa(QMessageBox::Question, QStringLiteral("NORVA"), QStringLiteral("Excluir registro?"),
                      QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(caixa.button(QMessageBox::Yes)->text(), QStringLiteral("&Sim"));
    EXPECT_EQ(caixa.button(QMessageBox::No)->text(), QStringLiteral("&Não"));
    QDialogButtonBox botoes(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(botoes.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(botoes.button(QDialogButtonBox::Save)->text(), QStringLiteral("Salvar"));
}
