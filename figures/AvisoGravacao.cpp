/*
 * Shows a wait window while a save on the GUI thread is blocked. observa, the file lock's wait
 * observer, gets the file and the milliseconds waited so far and opens one shared window once
 * kAvisoGravacaoAposMs has passed. It then pumps events so the window paints and reacts, and
 * answers false once Cancelar or closing has set the shared cancelada flag; a negative wait closes
 * the window.
 */
#include "AvisoGravacao.h"

#include "dataset.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// QPointer turns null once the dialog is deleted, so a window that is gone is opened anew.
QPointer<QDialog> janela;
bool cancelada = false;

void fechaJanela()
{
    if (janela) {
        janela->hide();
        janela->deleteLater();
    }
    janela = nullptr;
    cancelada = false;
}

void abreJanela(const QString& arquivo)
{
    auto* d = new QDialog(QApplication::activeWindow());
    d->setObjectName(QStringLiteral("FrmAguardaGravacao"));
    d->setWindowTitle(QStringLiteral("Aguarde"));
    // Only this window takes input while the save waits.
    d->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(d);
    auto* texto = new QLabel(
        QStringLiteral("O arquivo %1 está sendo gravado por outro usuário. Aguarde...").arg(QFileInfo(arquivo).fileName()), d);
    texto->setObjectName(QStringLiteral("lblAguarda"));
    layout->addWidget(texto);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), d);
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    layout->addWidget(cancelar, 0, Qt::AlignRight);
    QObject::connect(cancelar, &QPushButton::clicked, d, [] { cancelada = true; });
    QObject::connect(d, &QDialog::rejected, d, [] { cancelada = true; });
    cancelada = false;
    d->show();
    janela = d;
}

bool observa(const QString& arquivo, qint64 esperou)
{
    // Only a save of the window's own thread shows it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || QThread::currentThread() != qApp->thread())
        return true;
    if (esperou < 0) {
        fechaJanela();
        return true;
    }
    // E.g. at 400 ms there is no window yet; at 1200 ms the window opens.
    if (esperou < kAvisoGravacaoAposMs)
        return true;
    if (!janela)
        abreJanela(arquivo);
    // Up to 20 ms, so clicks on Cancelar are seen.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !cancelada;
}

} // namespace

void InstalaAvisoDeGravacao() { FileWriteLock::setWaitObserver(observa); }
