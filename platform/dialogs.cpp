/*
 * Routes every user-facing dialog through one replaceable Dialogs object. dialogs() returns a
 * silent implementation once an end of the program has been requested, otherwise the one given to
 * setDialogs, otherwise a function-local QtDialogs. QtDialogs maps the program's Button bits and
 * Icon values onto QMessageBox and Qt's file dialogs, and it hands report previews to the handler
 * stored by setPreviewHandler. ScriptedDialogs records each request in public members and answers
 * from queues that a test fills beforehand, using defaults when a queue is empty. The installed
 * pointer is not owned, so it must be reset with nullptr before the object it points to is
 * destroyed.
 */
#include "dialogs.h"

#include "sinais.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace ui {

namespace {
// Function-local statics are built on first use, so no global construction order is involved, and
// this QtDialogs lives until the program exits.
QtDialogs& interactive()
{
    static QtDialogs d;
    return d;
}
// Holds the pointer given to setDialogs; nullptr selects the interactive implementation.
Dialogs*& installed()
{
    static Dialogs* d = nullptr;
    return d;
}
std::function<void(Report&)>& previewHandler()
{
    static std::function<void(Report&)> h;
    return h;
}

// Translates an OR of Button bits into Qt flags, ignoring DefaultNo and any unknown bits. An empty
// result becomes Ok, so the box always has a button that closes it. Example: Yes|No|DefaultNo
// (4|8|16) gives Qt's Yes|No.
QMessageBox::StandardButtons toQt(int buttons)
{
    QMessageBox::StandardButtons b;
    if (buttons & Ok) b |= QMessageBox::Ok;
    if (buttons & Cancel) b |= QMessageBox::Cancel;
    if (buttons & Yes) b |= QMessageBox::Yes;
    if (buttons & No) b |= QMessageBox::No;
    if (!b) b = QMessageBox::Ok;
    return b;
}

// Any value other than the four mapped buttons is reported as Cancel.
int fromQt(int pressed)
{
    switch (pressed) {
    case QMessageBox::Ok: return Ok;
    case QMessageBox::Cancel: return Cancel;
    case QMessageBox::Yes: return Yes;
    case QMessageBox::No: return No;
    default: return Cancel;
    }
}

// Messages break their lines with a carriage return; the labels of this
// system break them with a line feed.
QString comQuebras(QString text)
{
    // Pairs are replaced first, so a \r\n becomes one \n rather than two; lone \r are converted
    // afterwards. Example: "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Error maps to Qt's Critical icon; None and any value outside the enum give NoIcon.
QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

// Once the program was asked to end (a signal), nothing waits for the
// user: every message is dropped and every question, file dialog or modal
// window answers as cancelled.
namespace {
class Silenciosos : public Dialogs {
public:
    int messageBox(QWidget*, const QString&, const QString&, Icon, int buttons) override
    {
        // Answers with the declining choice: Cancel when it is offered, else No, else Ok. A Yes/No
        // question therefore gets No, and an Ok-only box gets Ok.
        if (buttons & Cancel) return Cancel;
        if (buttons & No) return No;
        return Ok;
    }
    void showMessage(const QString&) override {}
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    int execModal(QDialog*) override { return QDialog::Rejected; }
    bool openDocument(const QString&) override { return false; }
    void preview(Report&) override {}
};
} // namespace

Dialogs& dialogs()
{
    // The check runs on every call, and the silent implementation takes precedence even over one
    // installed with setDialogs. A caller that keeps a reference obtained earlier still talks to
    // the previous implementation.
    if (sinais::encerramentoPedido()) {
        static Silenciosos silenciosos;
        return silenciosos;
    }
    return installed() ? *installed() : interactive();
}

void setDialogs(Dialogs* d) { installed() = d; }

void setPreviewHandler(std::function<void(Report&)> handler) { previewHandler() = std::move(handler); }

// ---- interactive ---------------------------------------------------------

int QtDialogs::messageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon, int buttons)
{
    // The owner becomes the box's parent. DefaultNo only takes effect when No is also offered.
    // Example: Yes|No|DefaultNo makes No the default, while plain Yes|No makes Yes the default.
    QMessageBox box(toQt(icon), caption, comQuebras(text), toQt(buttons), owner);
    // The first offered of Yes/Ok is the default button.
    if ((buttons & DefaultNo) && (buttons & No)) box.setDefaultButton(QMessageBox::No);
    else if (buttons & Yes) box.setDefaultButton(QMessageBox::Yes);
    else if (buttons & Ok) box.setDefaultButton(QMessageBox::Ok);
    // exec blocks until the box closes, and its Qt button code is translated back by fromQt.
    return fromQt(box.exec());
}

void QtDialogs::showMessage(const QString& text)
{
    // The application name is used as the caption, and the active window, which can be null, is
    // used as the parent.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), comQuebras(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

QString QtDialogs::openFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(owner, caption, dir, filter);
}

QString QtDialogs::saveFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter,
                                QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(owner, caption, dir, filter, selectedFilter);
}

int QtDialogs::execModal(QDialog* dialog)
{
    return dialog ? dialog->exec() : QDialog::Rejected;
}

bool QtDialogs::openDocument(const QString& path)
{
    // Empty or missing paths are refused without asking the desktop. The path is made absolute so
    // that the file URL does not depend on the working directory.
    if (path.isEmpty() || !QFileInfo::exists(path)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void QtDialogs::preview(Report& report)
{
    // Does nothing when no handler has been set.
    if (previewHandler()) previewHandler()(report);
}

// ---- scripted ------------------------------------------------------------

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Message& m : messages) out << m.text;
    return out;
}

int ScriptedDialogs::messageBox(QWidget*, const QString& text, const QString& caption, Icon icon, int buttons)
{
    // The box is recorded before it is answered, so messages also lists boxes answered from the
    // queue. A queued answer is returned as it is, even a button the box does not offer.
    messages.push_back({text, caption, icon, buttons});
    int answer = 0;
    if (!answers.empty()) {
        answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    // Default: the scripted default when offered, else the box's default
    // button (No when marked), else Ok/Yes as offered.
    if (buttons & defaultAnswer) return defaultAnswer;
    // Example with defaultAnswer left at Ok: Yes|No|DefaultNo offers no Ok and is answered No
    // here, while plain Yes|No falls through to Yes.
    if ((buttons & DefaultNo) && (buttons & No)) return No;
    if (buttons & Ok) return Ok;
    if (buttons & Yes) return Yes;
    if (buttons & No) return No;
    return Cancel;
}

void ScriptedDialogs::showMessage(const QString& text)
{
    // Recorded as an Ok-only box with an empty caption, so texts() lists it alongside the message
    // boxes.
    messages.push_back({text, QString(), Icon::None, Ok});
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter)
{
    fileRequests.push_back({caption, dir, filter});
    // With an empty queue the dialog counts as cancelled and returns an empty path.
    if (fileAnswers.isEmpty()) return {};
    return fileAnswers.takeFirst();
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter,
                                      QString* selectedFilter)
{
    fileRequests.push_back({caption, dir, filter});
    // Without a queued file type, the first entry of the filter is reported. Example: "Text
    // (*.txt);;All (*)" gives "Text (*.txt)". A queued file type is consumed even when
    // selectedFilter is null.
    const QString chosen = filterAnswers.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : filterAnswers.takeFirst();
    if (selectedFilter) *selectedFilter = chosen;
    if (fileAnswers.isEmpty()) return {};
    return fileAnswers.takeFirst();
}

int ScriptedDialogs::execModal(QDialog* dialog)
{
    // Without onModal, every modal window comes back Rejected, so the code under test sees a
    // cancelled dialog.
    if (onModal) return onModal(dialog);
    return QDialog::Rejected;
}

bool ScriptedDialogs::openDocument(const QString& path)
{
    // Records the path and reports success without opening anything.
    documentsOpened << path;
    return true;
}

void ScriptedDialogs::preview(Report& report)
{
    // The count grows even when no onPreview callback is set.
    ++previews;
    if (onPreview) onPreview(report);
}

} // namespace ui
