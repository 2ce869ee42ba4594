// Qt's accessibility switched on in a test process, as the presence of a
// screen reader switches it on, and the events widgets send to its clients
// recorded. Qt sends no event at all while it is off, and offers no public
// way to switch it on without a client: this goes through its platform
// layer, as Qt's own accessibility tests do.
#ifndef ACCESSIBLEEVENTS_H
#define ACCESSIBLEEVENTS_H

#include <QAccessible>
#include <QList>
#include <QString>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace accessible {

// An event as the client saw it when it came.
struct TEvent {
  QAccessible::Event type;
  QObject* object;
  QString name;  // the accessible name of what the event is about
  int row = -1;  // for a table cell: its row and column in the table
  int column = -1;
};

// Records from construction to destruction; one at a time.
class TEventLog {
 public:
  TEventLog() {
    Current() = this;
    Platform()->setActive(true);
    FPrevious = QAccessible::installUpdateHandler(&TEventLog::Update);
  }
  ~TEventLog() {
    QAccessible::installUpdateHandler(FPrevious);
    Platform()->setActive(false);
    Current() = nullptr;
  }
  TEventLog(const TEventLog&) = delete;
  TEventLog& operator=(const TEventLog&) = delete;

  const QList<TEvent>& Events() const { return FEvents; }
  QList<TEvent> Of(QAccessible::Event type) const {
    QList<TEvent> found;
    for (const TEvent& event : FEvents) {
      if (event.type == type) {
        found << event;
      }
    }
    return found;
  }
  void Clear() { FEvents.clear(); }

 private:
  static QPlatformAccessibility* Platform() {
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (!platform) {
      qFatal("the platform has no accessibility");
    }
    return platform;
  }
  static TEventLog*& Current() {
    static TEventLog* current = nullptr;
    return current;
  }
  static void Update(QAccessibleEvent* event) {
    TEvent seen{event->type(), event->object(), {}};
    if (QAccessibleInterface* about = event->accessibleInterface()) {
      seen.name = about->text(QAccessible::Name);
      if (QAccessibleTableCellInterface* cell = about->tableCellInterface()) {
        seen.row = cell->rowIndex();
        seen.column = cell->columnIndex();
      }
    }
    Current()->FEvents << seen;
  }

  QAccessible::UpdateHandler FPrevious = nullptr;
  QList<TEvent> FEvents;
};

}  // namespace accessible

#endif  // ACCESSIBLEEVENTS_H
