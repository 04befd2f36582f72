#pragma once
// Every message to the user goes through one replaceable presenter, so that tests record messages
// instead of blocking on a dialog. User-interface thread only.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace pixmora {

// What a message tells the user; it gives the message its icon.
enum class MessageKind {
    Information, // the default: a plain notice
    Warning,     // something went partly wrong or needs the user's care; the work goes on
    Error,       // something the user asked for or the program needs failed
};

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    // caption is never empty here (the application title is filled in); x, y < 0: no position.
    virtual void showInfo(MessageKind kind, const QString& message, const QString& detail,
                          const QString& caption, int x, int y, bool relativeToWindow) = 0;
    // Returns true only when the answer is Yes; closing a cancellable question counts as No.
    virtual bool askYesNo(const QString& message, const QString& detail, bool relativeToWindow,
                          bool cancellable) = 0;
    // A message over window (see ShowInfoOver). Presenters that show nothing on the screen may
    // leave it to showInfo.
    virtual void showInfoOver(QWidget* /*window*/, MessageKind kind, const QString& message,
                              const QString& detail, const QString& caption, bool /*wait*/) {
        showInfo(kind, message, detail, caption, -1, -1, true);
    }
};

// Installs a presenter (nullptr: the QMessageBox one) and returns the previous one.
std::unique_ptr<MessagePresenter> SetMessagePresenter(std::unique_ptr<MessagePresenter> presenter);

// The application title, the caption of messages that name none. Unset: the application's name.
// (Not Qt's application display name, which the platform appends to every window's caption.)
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// An information message. caption empty: the application title ("Pixmora"). The program's
// callers pass x = y = -1.
void ShowInfo(const QString& message, const QString& detail = QString(),
              const QString& caption = QString(), int x = -1, int y = -1,
              bool relativeToWindow = false);
// A message of the given kind, captioned with the application title: the message as the main
// text, the detail (may be empty) beneath it, the kind's icon and an OK button.
void ShowInfo(MessageKind kind, const QString& message, const QString& detail = QString());
// A message in a box over window (transient for it, so the window manager keeps it above that
// window), captioned with the application title. Without wait the call returns at once and the
// box stays until the user closes it: the event loop, and with it the live picture, goes on
// meanwhile, and input to window waits for the answer. With wait the call returns once the box
// was closed (for what a closing window still has to say).
void ShowInfoOver(QWidget* window, MessageKind kind, const QString& message, const QString& detail,
                  bool wait);
// Caption "Verify", buttons Yes and No, question icon.
bool AskYesNo(const QString& message, const QString& detail = QString(),
              bool relativeToWindow = false, bool cancellable = false);

// The text both dialogs show when no rich layout is used: message, then two line breaks and the
// detail when there is one.
QString MessageText(const QString& message, const QString& detail);

// A presenter for tests: records every message and answers questions with a set answer.
class RecordingPresenter : public MessagePresenter {
public:
    struct Entry {
        QString message;
        QString detail;
        QString caption;
        bool question = false;
        MessageKind kind = MessageKind::Information;
    };
    std::vector<Entry> entries;
    bool answer = true;

    void showInfo(MessageKind kind, const QString& message, const QString& detail,
                  const QString& caption, int, int, bool) override {
        entries.push_back({message, detail, caption, false, kind});
    }
    bool askYesNo(const QString& message, const QString& detail, bool, bool) override {
        entries.push_back({message, detail, QStringLiteral("Verify"), true});
        return answer;
    }
};

} // namespace pixmora
