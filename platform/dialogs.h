#pragma once
// The one seam through which the program talks to the user outside its own
// windows: message boxes, questions, file dialogs, modal windows, help and
// report previews. The program installs the interactive implementation;
// tests install a scripted one that answers and records.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;
class QDialog;
class Report;

namespace ui {

enum class Icon { None, Information, Warning, Error, Question };
enum Button { Ok = 1, Cancel = 2, Yes = 4, No = 8 };
// Added to the buttons of a message box: No is the default button (Enter
// answers No); the scripted dialogs then answer No when out of answers.
constexpr int DefaultNo = 16;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Message box with caption, icon and buttons (an OR of Button); returns the
    // button pressed.
    virtual int messageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon,
                           int buttons = Ok) = 0;
    // Plain message without caption text of its own (the application title).
    virtual void showMessage(const QString& text) = 0;
    virtual QString openFileName(QWidget* owner, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    // `dir` may end with a proposed file name. When `selectedFilter` is given
    // it receives the file type the user chose (one entry of `filter`).
    virtual QString saveFileName(QWidget* owner, const QString& caption, const QString& dir,
                                 const QString& filter, QString* selectedFilter = nullptr) = 0;
    // Runs a modal window and returns its result code.
    virtual int execModal(QDialog* dialog) = 0;
    // Opens a document (the help file) with the desktop's handler; false when
    // nothing could open it.
    virtual bool openDocument(const QString& path) = 0;
    // Shows a report's preview modally (print and save from there).
    virtual void preview(Report& report) = 0;
};

Dialogs& dialogs();
// The report layer installs how a report is previewed interactively;
// QtDialogs::preview hands the report to it (nothing happens when unset).
void setPreviewHandler(std::function<void(Report&)> handler);
// Installs an implementation (not owned); nullptr restores the interactive one.
void setDialogs(Dialogs* d);

// Interactive implementation on Qt's standard dialogs.
class QtDialogs : public Dialogs {
public:
    int messageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon, int buttons) override;
    void showMessage(const QString& text) override;
    QString openFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter,
                         QString* selectedFilter = nullptr) override;
    int execModal(QDialog* dialog) override;
    bool openDocument(const QString& path) override;
    void preview(Report& report) override;
};

// Scripted implementation for tests: records every message and answers from
// queues (or with defaults when a queue is empty).
class ScriptedDialogs : public Dialogs {
public:
    struct Message {
        QString text;
        QString caption;
        Icon icon = Icon::None;
        int buttons = Ok;
    };
    std::vector<Message> messages;          // message boxes and showMessage (caption empty)
    std::vector<int> answers;               // answers to message boxes, in order
    int defaultAnswer = Ok;                 // when `answers` is exhausted: Ok/Yes as offered
    QStringList fileAnswers;                // answers to file dialogs, in order ("" = cancelled)
    QStringList filterAnswers;              // file types chosen in save dialogs, in order (none: the first)
    struct FileRequest {
        QString caption, dir, filter;
    };
    std::vector<FileRequest> fileRequests;  // every file dialog asked for
    QStringList documentsOpened;
    std::function<int(QDialog*)> onModal;   // runs a modal window; default: reject
    std::function<void(Report&)> onPreview; // renders a previewed report
    int previews = 0;

    // Convenience: the texts of all recorded messages.
    QStringList texts() const;

    int messageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon, int buttons) override;
    void showMessage(const QString& text) override;
    QString openFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter,
                         QString* selectedFilter = nullptr) override;
    int execModal(QDialog* dialog) override;
    bool openDocument(const QString& path) override;
    void preview(Report& report) override;
};

} // namespace ui
