#pragma once

#include <QAccessible>

class QObject;

namespace vantrope {

// Has `factory` make the accessible interface of `object`, which `property` marks as one of
// its kind (the factory makes one for an object that bears the property and no other). The
// factory is installed once; an interface that Qt made for the object before, while it was
// being built, is dropped, so that the next screen reader to ask gets the factory's.
void serveByFactory(QObject& object, const char* property, QAccessible::InterfaceFactory factory);

}  // namespace vantrope
