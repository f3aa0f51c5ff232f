/*
 * Ends the program by closing the configuration file, drawing the last screen and throwing
 * DoorEnded.
 */
#include "core/door_exit.h"

#include "core/door_context.h"
#include "platform/presenter.h"

void EndProgram(DoorContext& door, int exitCode) {
  if (door.configFile.is_open()) door.configFile.close();
  if (door.platform.presenter != nullptr) door.platform.presenter->Draw(door.screen);
  throw DoorEnded{exitCode};
}
