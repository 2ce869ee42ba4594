// The adapter schematic picture, compiled in as the Qt resource
// ":/schematic.jpg" (481 x 315 pixels, JPEG, 96 dpi).
#pragma once

#include <QString>

// Path of the picture in the program's resources.
inline QString SchematicResourcePath() { return QStringLiteral(":/schematic.jpg"); }

// Registers the picture's resource. Linking horalux_schematic registers it
// already at start-up; calling this as well is harmless.
void InitSchematicResource();
