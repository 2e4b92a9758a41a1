// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/accessiblenames.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QToolBar>

namespace ui {
namespace {

// Returning nullptr passes the object on to Qt's own handling, so unnamed tool bars keep the
// default.
QAccessibleInterface *NamedToolBar(const QString &Key, QObject *Object) {
    auto *Bar = qobject_cast<QToolBar *>(Object);
    if (Key != QLatin1String("QToolBar") || Bar == nullptr || Bar->accessibleName().isEmpty())
        return nullptr;
    return new QAccessibleWidget(Bar, QAccessible::ToolBar);
}

} // namespace

// The static's initialiser runs once, so repeated calls do not register the factory again.
void InstallAccessibleNames() {
    static const bool Installed = [] {
        QAccessible::installFactory(NamedToolBar);
        return true;
    }();
    (void)Installed;
}

} // namespace ui
