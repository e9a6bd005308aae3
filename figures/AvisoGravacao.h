#pragma once
// While a save on the user-interface thread waits for a figure file that
// another user is saving, a small window says so (after about a second),
// with "Cancelar", instead of the program standing still. Cancelling makes
// the save fail with its message; nothing is written.

// Installed once by the program (and by tests of the windows).
void InstalaAvisoDeGravacao();

// Milliseconds of waiting before the window shows (1000).
constexpr int kAvisoGravacaoAposMs = 1000;
