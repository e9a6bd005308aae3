/*
 * Builds the progress window from its designer form, fixes its place and minimum size, and wires
 * Cancelar to a cancellation request through espera. mostra and atualiza paint at once with
 * repaint, because no event loop runs during the computation. demorado switches the bar to a busy
 * indicator and then restores the count it had before.
 */
#include "f_Aguarde.h"

#include "ui_f_Aguarde.h"

#include "espera.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>

TFrmAguarde* FrmAguarde = nullptr;

TFrmAguarde::TFrmAguarde(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TFrmAguarde>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmAguarde"));
    ajustaTamanho();
    move(451, 442);
    // The button turns itself off, so the cancellation is asked for only once; the window is
    // resized for the longer caption before the request is made.
    connect(ui->btnCancelar, &QPushButton::clicked, this, [this] {
        ui->btnCancelar->setEnabled(false);
        ui->lblPanel2->setText(QStringLiteral("Cancelando... Aguarde !!!"));
        ajustaTamanho();
        espera::pedeCancelamento();
    });
}

void TFrmAguarde::ajustaTamanho()
{
    // The caption is never cut: the window grows to what its texts need.
    ensurePolished();
    layout()->invalidate();
    layout()->activate();
    // The layout is made current before sizeHint is read; expandedTo keeps each side at least 309
    // x 81.
    setFixedSize(sizeHint().expandedTo(QSize(309, 81)));
}

void TFrmAguarde::demorado(bool sim)
{
    // Calling it again with the same value does nothing, so the saved maximum and position are not
    // overwritten by the busy range 0..0.
    if (sim == demorado_)
        return;
    demorado_ = sim;
    QProgressBar* barra = ui->gauge1;
    if (sim) {
        maximoAntes_ = barra->maximum();
        posicaoAntes_ = barra->value();
        // A QProgressBar with range 0..0 shows a busy indicator instead of a count.
        barra->setRange(0, 0);
    } else {
        barra->setRange(0, maximoAntes_);
        barra->setValue(posicaoAntes_);
    }
    atualiza();
}

TFrmAguarde::~TFrmAguarde() = default;

QFrame* TFrmAguarde::Panel1() const { return ui->Panel1; }
QFrame* TFrmAguarde::Panel2() const { return ui->Panel2; }
QLabel* TFrmAguarde::Panel2Caption() const { return ui->lblPanel2; }
QProgressBar* TFrmAguarde::gauge1() const { return ui->gauge1; }
QPushButton* TFrmAguarde::btnCancelar() const { return ui->btnCancelar; }

void TFrmAguarde::mostra()
{
    show();
    move(451, 442);
    // Let the window system map the new window once (no user input is
    // delivered here), so that the explicit repaints below reach the screen.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    atualiza();
}

void TFrmAguarde::atualiza()
{
    // repaint paints synchronously, whereas update would wait for an event loop that is not
    // running.
    repaint();
}
