/*
 * Owns the windows and mirrors each in a global pointer, cleared before its window is destroyed.
 */
#include "uProgram.h"

#include "uMainForm.h"
#include "uSchematicForm.h"
#include "uSettingsForm.h"
#include "uWirelink.h"

TProgram::TProgram(const QString& iniFileName, const discovery::LinkOptions& choices) {
  // The first window made is the one whose closing ends the program.
  FMain = std::make_unique<TfrmMain>();
  frmMain = FMain.get();
  FSettings = std::make_unique<TfrmSettings>(nullptr, iniFileName, choices);
  frmSettings = FSettings.get();
  FSchematic = std::make_unique<TfrmSchematic>();
  frmSchematic = FSchematic.get();
}

TProgram::~TProgram() {
  frmSchematic = nullptr;
  FSchematic.reset();
  frmSettings = nullptr;
  FSettings.reset();
  frmMain = nullptr;
  FMain.reset();
  // The explicit resets above matter: members would otherwise outlive this call, and the settings
  // dialog still needs the library to disconnect.
  uwirelink::UnloadLibraryBinding();
}
