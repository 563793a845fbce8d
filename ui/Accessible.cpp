#include "ui/Accessible.h"

#include "ui/Application.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QMetaObject>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <utility>

namespace {

// How a control is exposed: its role, and for a button what its press action runs.
struct TExposed {
    QAccessible::Role Role;
    std::function<void()> Press;
};

// The controls exposed, for as long as each lives. Only the user-interface thread makes and
// asks for interfaces.
QHash<const QObject*, TExposed>& Exposed() {
    static QHash<const QObject*, TExposed> exposed;
    return exposed;
}

class TExposedAccessible : public QAccessibleWidget {
  public:
    TExposedAccessible(QWidget* control, const TExposed& exposed)
        : QAccessibleWidget(control, exposed.Role), FPress(exposed.Press) {}

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (FPress) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (FPress && action == pressAction()) {
            // A click cannot reach a control behind a modal window; neither can its press.
            const QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != widget()->window()) return;
            QMetaObject::invokeMethod(
                widget(), [press = FPress] { Guarded(press); }, Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    std::function<void()> FPress;
};

QAccessibleInterface* ExposedInterface(const QString&, QObject* object) {
    const auto exposed = Exposed().constFind(object);
    if (exposed == Exposed().constEnd()) return nullptr;
    return new TExposedAccessible(static_cast<QWidget*>(object), *exposed);
}

void Expose(QWidget* control, TExposed exposed) {
    static const bool installed = [] {
        QAccessible::installFactory(&ExposedInterface);
        return true;
    }();
    (void)installed;
    if (!Exposed().contains(control))
        QObject::connect(control, &QObject::destroyed, [control] { Exposed().remove(control); });
    Exposed().insert(control, std::move(exposed));
    // Qt keeps the first interface made for an object. One made before (a tool that asked while
    // the control was being built) goes, so that the next question finds this one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(control);
    if (made && !dynamic_cast<TExposedAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace

void ExposeAsFrame(QWidget* window) { Expose(window, {QAccessible::Window, nullptr}); }

void ExposeAsButton(QWidget* control, const QString& name, std::function<void()> press) {
    control->setAccessibleName(name);
    Expose(control, {QAccessible::Button, std::move(press)});
}

void NameScrollBars(QAbstractScrollArea* area, const QString& name) {
    area->verticalScrollBar()->setAccessibleName(name);
    area->horizontalScrollBar()->setAccessibleName(name);
}
