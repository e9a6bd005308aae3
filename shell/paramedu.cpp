/*
 * A dialog for the single RD flag of table PARAMEDU. Each time it is shown, FormActivate reads RD
 * through dm->cdsAux and ticks the box for "T". rdClick then sets the box's label and colour. OK
 * writes "T" or "F" with an UPDATE on dm->Conexao and closes the dialog; Cancel just rejects.
 * frmparamedu points to the dialog while it exists.
 */
#include "paramedu.h"

#include "Dados.h"
#include "dialogs.h"
#include "ui_paramedu.h"

#include <QCheckBox>
#include <QPushButton>
#include <exception>

Tfrmparamedu* frmparamedu = nullptr;

Tfrmparamedu::Tfrmparamedu(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ui(new Ui::Tfrmparamedu)
{
    ui->setupUi(this);
    frmparamedu = this;
    QFont f = ui->Panel11->font();
    f.setBold(true);
    ui->Panel11->setFont(f);
    connect(ui->RD, &QCheckBox::clicked, this, [this] { rdClick(); });
    // accept runs even after a failed save, once the error message has been dismissed.
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] {
        BitBtn1Click();
        accept();
    });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

Tfrmparamedu::~Tfrmparamedu()
{
    delete ui;
    if (frmparamedu == this) frmparamedu = nullptr;
}

QCheckBox* Tfrmparamedu::RD() const { return ui->RD; }

void Tfrmparamedu::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A failed read is reported in a message box instead of leaving the show event by an
    // exception.
    try {
        FormActivate();
    } catch (const std::exception& ex) {
        // As the application's error report: the failure's own message.
        ui::dialogs().showMessage(QString::fromUtf8(ex.what()));
    }
}

void Tfrmparamedu::FormActivate()
{
    ClientDataSet& ds = dm->cdsAux;
    ds.close();
    ds.setCommandText(QStringLiteral("SELECT RD FROM PARAMEDU"));
    ds.open();
    // Any stored value other than "T", empty included, leaves the box unticked.
    ui->RD->setChecked(ds.fieldByName(QStringLiteral("RD")).asString() == u"T");
    rdClick();
    ds.close();
}

void Tfrmparamedu::rdClick()
{
    const bool sim = ui->RD->isChecked();
    ui->RD->setText(sim ? QStringLiteral("Sim") : QStringLiteral("Não"));
    QPalette p = ui->RD->palette();
    const QColor cor = sim ? QColor(Qt::blue) : QColor(Qt::red);
    p.setColor(QPalette::WindowText, cor);
    p.setColor(QPalette::ButtonText, cor);
    p.setColor(QPalette::Text, cor);
    ui->RD->setPalette(p);
}

void Tfrmparamedu::BitBtn1Click()
{
    const QString valor = ui->RD->isChecked() ? QStringLiteral("T") : QStringLiteral("F");
    SqlConnection& c = dm->Conexao;
    bool gravou = false;
    try {
        // If a transaction is already open on the shared connection it is reused, so the commit
        // below ends it as well.
        if (!c.inTransaction()) c.startTransaction();
        // The save only counts when at least one row changed: an empty PARAMEDU is treated as a
        // failure and rolled back.
        gravou = c.execute(QStringLiteral("UPDATE PARAMEDU SET RD = ?"), {Value(valor)}) > 0;
        if (gravou) c.commit();
    } catch (const std::exception&) {
        gravou = false;
    }
    if (!gravou) {
        // Nothing half-done stays behind: the refused change is undone.
        try {
            if (c.inTransaction()) c.rollback();
        } catch (...) {
        }
        ui::dialogs().messageBox(nullptr, QStringLiteral("Erro ao Gravar!!!"), QStringLiteral("Erro"),
                                 ui::Icon::Error);
    }
}
