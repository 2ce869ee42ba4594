#include "uSchematicResource.h"

#include <QtGlobal>

void InitSchematicResource() {
  // Q_INIT_RESOURCE has to be used outside any namespace.
  Q_INIT_RESOURCE(schematic);
}
