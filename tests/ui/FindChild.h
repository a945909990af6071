#pragma once

// Tests reach a window's controls as Qt GUI tests do: by object name.

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace quillot::test {

// The child of `parent` of type T named `name`; a missing one ends the test run with
// its name, as a test that went on with a null control would only crash later.
template <typename T>
T* child(const QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QLatin1String(name));
    if (found == nullptr)
        qFatal("%s has no %s named %s", parent.metaObject()->className(),
               T::staticMetaObject.className(), name);
    return found;
}

}  // namespace quillot::test
