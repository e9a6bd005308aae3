#pragma once
// Setting of the reserve commitments (column RD of the one-row table
// PARAMEDU): shown in the reports ("T") or left out ("F").
#include <QDialog>

namespace Ui { class Tfrmparamedu; }
class QCheckBox;

class Tfrmparamedu : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmparamedu(QWidget* parent = nullptr);
    ~Tfrmparamedu() override;

    void FormActivate();   // loads the stored value
    void rdClick();        // caption and colour of the check box
    void BitBtn1Click();   // stores the value

    QCheckBox* RD() const;
    Ui::Tfrmparamedu* ui;

protected:
    void showEvent(QShowEvent* e) override;
};

extern Tfrmparamedu* frmparamedu;
