// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/qt_port.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include "base/modes.h"
#include "gui/flash_map.h"
#include "gui/form_window.h"
#include "gui/widgets.h"
#include "gui/window_order.h"

namespace zjig::gui {

namespace {

// Every name and text from the port's callers passes through here; QString::fromStdString reads
// the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Turns a filter of alternating description and pattern parts into Qt name filters. For example,
// "Dumps (*.bin)|*.bin|All files|*.*" gives "Dumps (*.bin)" and "All files (*)".
QStringList qtNameFilters(const std::string& filter) {
    QStringList out;
    const QStringList parts = q(filter).split(QLatin1Char('|'));
    // Steps two parts at a time, so a trailing description with no pattern part after it is
    // dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (auto& p : patterns) {
            p = p.trimmed();
            // "*.*" means every file; on this system names need not have a dot.
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        }
        // Trimming can leave a pattern of spaces empty, which SkipEmptyParts did not catch, so
        // empties are removed again here.
        patterns.removeAll(QString());
        // A pair with no usable pattern gives no filter at all.
        if (patterns.isEmpty()) continue;
        const QString joined = patterns.join(QLatin1Char(' '));
        const QString bracketed = QLatin1Char('(') + joined + QLatin1Char(')');
        // A description that already ends with its bracketed patterns is kept as it is, so the
        // list is not shown twice. An empty description gives the bracketed list alone.
        if (desc.endsWith(bracketed))
            out << desc;
        else if (desc.isEmpty())
            out << bracketed;
        else
            out << desc + QLatin1Char(' ') + bracketed;
    }
    return out;
}

// context_ belongs to the constructing thread. onGuiThread is true only there, and posted drains
// run there, so the port must be made on the GUI thread.
QtPort::QtPort() : context_(std::make_unique<QObject>()) {}

// Closing drops queued calls and wakes any thread blocked in callAndWait before the members go.
QtPort::~QtPort() { close(); }

void QtPort::addWindow(QWidget* window) {
    windows_.emplace_back(window);
    trackWindowOrder(window);
}

bool QtPort::onGuiThread() const { return QThread::currentThread() == context_->thread(); }

// On the GUI thread the queue is drained at once, this action included, in the order queued. From
// another thread at most one drain is posted until that drain starts. For example, 100 progress
// updates from a worker share one posted drain. After close() the action is dropped.
void QtPort::call(std::function<void()> action) {
    const bool gui = onGuiThread();
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        queue_.push_back(std::move(action));
        // The decision to post is made under the lock, so two threads calling together cannot both
        // post a drain.
        if (!gui && !drainPosted_) post = drainPosted_ = true;
    }
    if (gui)
        drain();
    else if (post)
        QMetaObject::invokeMethod(
            context_.get(), [this] { drain(); }, Qt::QueuedConnection);
}

// drainPosted_ is cleared before the loop, so a call queued while this drain runs posts a fresh
// drain. That drain finds whatever is left, or nothing.
void QtPort::drain() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drainPosted_ = false;
    }
    // One call at a time: a call that opens a dialog runs a nested event loop,
    // in which later calls go on in order.
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // closed_ is checked on each turn, so an action that closes the port stops the rest.
            if (closed_ || queue_.empty()) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        // The action runs outside the lock. std::mutex is not recursive, and actions take mutex_
        // again through missing() or call(), so running them under the lock would deadlock.
        next();
    }
}

void QtPort::flush() {
    // From a worker thread this does nothing; the queued calls wait for the posted drain.
    if (onGuiThread()) drain();
}

// After this, call() drops actions, drain() stops, and callAndWait returns its whenClosed value.
void QtPort::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        queue_.clear();
    }
    answered_.notify_all();
}

bool QtPort::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

size_t QtPort::queuedCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

// Returns a copy taken under the lock, so the caller may read it while the GUI thread adds names.
std::set<std::string> QtPort::unknownNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unknown_;
}

// Each missing name is warned about once; later misses of the same name only fail the insert.
void QtPort::missing(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unknown_.insert(name).second)
        qWarning("window port: no control or window named %s", name.c_str());
}

// Returns the first registered window whose object name matches, skipping null entries, or
// nullptr.
QWidget* QtPort::findWindow(const std::string& name) const {
    const QString wanted = q(name);
    for (const auto& w : windows_)
        if (w && w->objectName() == wanted) return w;
    return nullptr;
}

// "window/control" looks only inside that window. A bare name is searched window by window in the
// order added: the window's own name first, then its descendants (findChild is recursive by
// default).
QWidget* QtPort::findControl(const std::string& name) const {
    if (const size_t slash = name.find('/'); slash != std::string::npos) {
        QWidget* window = findWindow(name.substr(0, slash));
        return window ? window->findChild<QWidget*>(q(name.substr(slash + 1))) : nullptr;
    }
    const QString wanted = q(name);
    for (const auto& w : windows_) {
        if (!w) continue;
        if (w->objectName() == wanted) return w;
        if (auto* c = w->findChild<QWidget*>(wanted)) return c;
    }
    return nullptr;
}

// Only objects that declare the colour property count. A same-named object without it is passed
// over and the search goes on in the next window.
QObject* QtPort::findItem(const std::string& name) const {
    const QString wanted = q(name);
    for (const auto& w : windows_) {
        if (!w) continue;
        QObject* item = w->findChild<QObject*>(wanted);
        if (item && item->metaObject()->indexOfProperty(kColourProperty) >= 0) return item;
    }
    return nullptr;
}

// Strings are captured by value, since the action may run later on the GUI thread after the
// caller's strings are gone.
void QtPort::appendLine(const std::string& memo, const std::string& line) {
    call([this, memo, line] {
        QWidget* w = findControl(memo);
        if (auto* m = qobject_cast<MemoBox*>(w))
            m->appendLine(q(line));
        else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
            e->appendPlainText(q(line));
        else
            missing(memo);
    });
}

void QtPort::clearMemo(const std::string& memo) {
    call([this, memo] {
        QWidget* w = findControl(memo);
        if (auto* m = qobject_cast<MemoBox*>(w))
            m->clearLines();
        else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
            e->clear();
        else
            missing(memo);
    });
}

// A top-level window is retitled before any type test. The remaining kinds are tried in order, and
// the first that matches wins.
void QtPort::setText(const std::string& control, const std::string& text) {
    call([this, control, text] {
        QWidget* w = findControl(control);
        const QString t = q(text);
        if (!w) {
            missing(control);
        } else if (w->isWindow()) {
            w->setWindowTitle(t);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A selection-only list shows either one of its items or, with no
            // item chosen, a prompt such as "Select MB".
            const int index = combo->findText(t, Qt::MatchExactly);
            // Text that is not an item becomes the prompt, and index -1 leaves nothing chosen so
            // the prompt shows. Text that matches an item selects it and leaves the prompt as it
            // was.
            if (index < 0) combo->setPlaceholderText(t);
            combo->setCurrentIndex(index);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setText(t);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(t);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            group->setTitle(t);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(t);
        } else if (auto* memo = qobject_cast<MemoBox*>(w)) {
            // Each newline starts a line: "a\nb" gives two lines, and a trailing newline adds an
            // empty last line.
            memo->clearLines();
            for (const QString& line : t.split(QLatin1Char('\n'))) memo->appendLine(line);
        } else {
            missing(control);
        }
    });
}

void QtPort::setItems(const std::string& list, const std::vector<std::string>& items) {
    call([this, list, items] {
        auto* combo = qobject_cast<QComboBox*>(findControl(list));
        if (!combo) return missing(list);
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(items.size()));
        for (const auto& item : items) texts << q(item);
        // The old items go first, so the list holds exactly the new ones.
        combo->clear();
        combo->addItems(texts);
        // New items leave the list without a choice, showing its prompt.
        combo->setCurrentIndex(-1);
    });
}

void QtPort::setEnabled(const std::string& control, bool enabled) {
    call([this, control, enabled] {
        if (QWidget* w = findControl(control))
            w->setEnabled(enabled);
        else
            missing(control);
    });
}

void QtPort::setChecked(const std::string& control, bool checked) {
    call([this, control, checked] {
        if (auto* box = qobject_cast<QAbstractButton*>(findControl(control)))
            box->setChecked(checked);
        else
            missing(control);
    });
}

void QtPort::setVisible(const std::string& control, bool visible) {
    call([this, control, visible] {
        if (QWidget* w = findControl(control))
            w->setVisible(visible);
        else
            missing(control);
    });
}

void QtPort::setColor(const std::string& control, Rgb colour) {
    call([this, control, colour] {
        QWidget* w = findControl(control);
        // A ColorGauge gets its bar coloured; any other widget gets its background. A name with no
        // widget falls back to a coloured non-widget item.
        if (auto* gauge = qobject_cast<ColorGauge*>(w))
            gauge->setBarColor(toQColor(colour));
        else if (w)
            setBackground(w, toQColor(colour));
        else if (QObject* item = findItem(control))
            item->setProperty(kColourProperty, toQColor(colour));
        else
            missing(control);
    });
}

void QtPort::setGaugeMax(const std::string& gauge, int maximum) {
    call([this, gauge, maximum] {
        QWidget* w = findControl(gauge);
        // ColorGauge is tested before QProgressBar, so a gauge of that type gets its own maximum
        // setter.
        if (auto* g = qobject_cast<ColorGauge*>(w))
            g->setGaugeMax(maximum);
        else if (auto* bar = qobject_cast<QProgressBar*>(w))
            bar->setMaximum(maximum);
        else
            missing(gauge);
    });
}

void QtPort::setGaugeProgress(const std::string& gauge, int progress) {
    call([this, gauge, progress] {
        QWidget* w = findControl(gauge);
        if (auto* g = qobject_cast<ColorGauge*>(w))
            g->setProgress(progress);
        else if (auto* bar = qobject_cast<QProgressBar*>(w))
            bar->setValue(progress);
        else
            missing(gauge);
    });
}

void QtPort::showWindow(const std::string& window) {
    call([this, window] {
        QWidget* w = findWindow(window);
        if (!w) return missing(window);
        // raise and activateWindow bring an already open window to the front and give it focus.
        w->show();
        w->raise();
        w->activateWindow();
    });
}

void QtPort::pressStarted(const std::string& window) {
    call([this, window] {
        if (auto* w = qobject_cast<FormWindow*>(findWindow(window)))
            w->pressStarted();
        else
            missing(window);
    });
}

void QtPort::pressEnded(const std::string& window, const Outcome& outcome) {
    // The outcome is copied into the action, which may run after the caller's object has gone.
    call([this, window, outcome] {
        if (auto* w = qobject_cast<FormWindow*>(findWindow(window)))
            w->pressEnded(outcome);
        else
            missing(window);
    });
}

void QtPort::flashMap(const std::string& window, const FlashMapUpdate& update) {
    call([this, window, update] {
        QWidget* w = findWindow(window);
        if (!w) return missing(window);
        // A window without a map (a test's bare window) has nothing to show.
        if (auto* map = w->findChild<FlashMap*>()) map->apply(update);
    });
}

void QtPort::hideWindow(const std::string& window) {
    call([this, window] {
        if (QWidget* w = findWindow(window))
            w->hide();
        else
            missing(window);
    });
}

template <typename Result>
Result QtPort::callAndWait(std::function<Result()> action, Result whenClosed) {
    // On the GUI thread the action runs directly. Queuing it and waiting here would block the
    // thread that must run it.
    if (onGuiThread()) {
        // Once closed, no dialog is opened and the caller gets whenClosed.
        if (closed()) return whenClosed;
        drain();  // what was asked before the dialog shows before it
        return action();
    }
    struct Answer {
        bool done = false;
        Result result{};
    };
    // The answer is shared so that an action still running when the wait ends on close can write
    // to it safely.
    auto answer = std::make_shared<Answer>();
    call([this, answer, action = std::move(action)] {
        Result r = action();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The result is written under mutex_, the lock the waiter holds when it reads it after
            // the wait.
            answer->result = std::move(r);
            answer->done = true;
        }
        answered_.notify_all();
    });
    // The user answers in their own time; closing the program ends the wait.
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate guards against spurious wakeups and ends the wait on either an answer or
    // close().
    answered_.wait(lock, [&] { return answer->done || closed_; });
    // If the answer came just before close, the answer is still returned.
    return answer->done ? answer->result : whenClosed;
}

void QtPort::messageBox(MessageKind kind, const std::string& text) {
    // The result is ignored; the caller only waits until the box is dismissed or the port closes.
    callAndWait<bool>(
        [this, kind, text] {
            runMessageBox(kind, text);
            return true;
        },
        false);
}

bool QtPort::confirm(MessageKind kind, const std::string& text, const std::string& proceed,
                     const std::string& cancel) {
    // When the port is closed the answer is false, the same as choosing cancel.
    return callAndWait<bool>(
        [this, kind, text, proceed, cancel] { return runConfirm(kind, text, proceed, cancel); },
        false);
}

bool QtPort::runConfirm(MessageKind kind, const std::string& text, const std::string& proceed,
                        const std::string& cancel) {
    // A set handler replaces the dialog and is given only the kind and text, not the button
    // labels.
    if (confirmHandler_) return confirmHandler_(kind, text);
    QMessageBox box(
        kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Warning,
        kind == MessageKind::Error ? QStringLiteral("Error") : QStringLiteral("Warning"), q(text),
        QMessageBox::NoButton, dialogParent());
    QPushButton* go = box.addButton(q(proceed), QMessageBox::AcceptRole);
    QPushButton* stay = box.addButton(q(cancel), QMessageBox::RejectRole);
    // Nothing irreversible happens on a stray Enter.
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    // True only for the proceed button. Escape and the title bar's close both resolve to the
    // cancel button.
    return box.clickedButton() == go;
}

std::optional<std::string> QtPort::fileDialog(const FileDialogSpec& spec) {
    return callAndWait<std::optional<std::string>>([this, spec] { return runFileDialog(spec); },
                                                   std::nullopt);
}

void QtPort::runMessageBox(MessageKind kind, const std::string& text) {
    // A set handler replaces the box entirely.
    if (messageBoxHandler_) return messageBoxHandler_(kind, text);
    const bool error = kind == MessageKind::Error;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Warning,
                    error ? QStringLiteral("Error") : QStringLiteral("Warning"), q(text),
                    QMessageBox::Ok, dialogParent());
    box.exec();
}

std::optional<std::string> QtPort::runFileDialog(const FileDialogSpec& spec) {
    if (fileDialogHandler_) return fileDialogHandler_(spec);
    QFileDialog dialog(dialogParent(), q(spec.title));
    // The dialog's object name is spec.dialog, the same key under which its folder is remembered.
    dialog.setObjectName(q(spec.dialog));
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save accepts a name that does not exist yet; open accepts only an existing file.
    dialog.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = qtNameFilters(spec.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    QString suffix = q(spec.defaultExt);
    while (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    if (remembered_) {
        if (const QString folder = remembered_->folder(spec.dialog); !folder.isEmpty())
            dialog.setDirectory(folder);
    }
    QString initialName = q(spec.initialName);
    // For save dialogs with a folder store, a window whose object name is a mode replaces
    // spec.initialName with a suggested dump name. Other windows keep the name given.
    if (remembered_ && spec.save) {
        // The window the dialog belongs to names the mode.
        const QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
        const ModeDescriptor* mode = owner ? findMode(owner->objectName().toStdString()) : nullptr;
        if (mode)
            initialName = suggestedDumpName(spec, mode->command, QDateTime::currentDateTime());
    }
    if (!initialName.isEmpty()) dialog.selectFile(initialName);
    // Qt's overwrite question is suppressed unless this is a save dialog whose spec asks for
    // confirmation.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(spec.save && spec.confirmOverwrite));
    // Cancel or close gives no file.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // The folder is stored only after a file was accepted, so a cancelled dialog leaves the last
    // folder in place.
    if (remembered_) remembered_->setFolder(spec.dialog, chosen.first());
    return chosen.first().toStdString();
}

}  // namespace zjig::gui
