// Package information window: modules of the process, their definitions
// and requirements.
#include "PackForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
// Lives until the process ends (never destroyed by the exit handlers).
void aplicacao()
{
    // argc and argv are static because QApplication keeps using them for as long as it lives, so
    // locals would dangle once this function returns.
    static int argc = 1;
    static char nome[] = "test_packform";
    static char* argv[] = {nome, nullptr};
    // Constructed only on the first call; every later test that calls aplicacao reuses the same
    // instance.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Gives the column-0 text of each direct child of item, in order, and leaves out deeper levels, so
// a node's list can be compared with expected names.
QStringList filhos(QTreeWidgetItem* item)
{
    QStringList r;
    for (int i = 0; i < item->childCount(); ++i) r << item->child(i)->text(0);
    return r;
}
} // namespace

// textoFlags is static and needs no application. The flags combine: 3 gives the text of 1 followed
// by Package Unit, so bit 2 stands for Package Unit. 0 gives a single space, not an empty string.
TEST(PackForm, FlagsText)
{
    EXPECT_EQ(TForm1::textoFlags(0), QStringLiteral(" "));
    EXPECT_EQ(TForm1::textoFlags(4), QStringLiteral(" ( Weak Unit )"));
    EXPECT_EQ(TForm1::textoFlags(1), QStringLiteral(" ( Main Unit )"));
    EXPECT_EQ(TForm1::textoFlags(3), QStringLiteral(" ( Main Unit Package Unit )"));
}

TEST(PackForm, ListsTheProgramAndItsLibraries)
{
    aplicacao();
    TForm1 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Package Information"));
    QTreeWidget* tree = form.TreeView1();
    EXPECT_EQ(tree->indentation(), 19);
    EXPECT_EQ(tree->palette().color(QPalette::Text), QColor(0, 255, 0));
    EXPECT_TRUE(QFontInfo(tree->font()).fixedPitch());
    ASSERT_GT(tree->topLevelItemCount(), 2);

    // The program itself: no description, only the two lists.
    QTreeWidgetItem* programa = tree->topLevelItem(0);
    EXPECT_TRUE(programa->text(0).endsWith(QStringLiteral("test_packform"))) << programa->text(0).toStdString();
    // Contains and Requires come first, and a child count of exactly 2 shows the program has no
    // Description node.
    EXPECT_EQ(filhos(programa).mid(0, 2), (QStringList{QStringLiteral("Contains"), QStringLiteral("Requires")}));
    EXPECT_EQ(programa->childCount(), 2);
    EXPECT_TRUE(filhos(programa->child(1)).contains(QStringLiteral("libc.so.6")));

    // Qt's core library: its own name as description, its symbol versions.
    QTreeWidgetItem* qtCore = nullptr;
    // The loop does not stop at a match, so the last item whose text holds the library name is the
    // one kept.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0).contains(QStringLiteral("libQt6Core.so"))) qtCore = tree->topLevelItem(i);
    ASSERT_NE(qtCore, nullptr);
    EXPECT_TRUE(filhos(qtCore).contains(QStringLiteral("Description: libQt6Core.so.6")));
    // child(0) and child(1) are still the Contains and Requires lists, so the Description line
    // sits after them.
    EXPECT_TRUE(filhos(qtCore->child(0)).contains(QStringLiteral("libQt6Core.so.6 ( Main Unit )")));
    EXPECT_TRUE(filhos(qtCore->child(1)).contains(QStringLiteral("libc.so.6")));
}

TEST(PackForm, EscCloses)
{
    aplicacao();
    TForm1 form;
    form.show();
    ASSERT_TRUE(form.isVisible());
    // Esc goes straight to the form, not through a focused child, and the form hides itself.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &esc);
    EXPECT_FALSE(form.isVisible());
}
