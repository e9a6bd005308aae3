#pragma once
// What the program and the spreadsheet module (norva_planilha.so, built from
// platform/uno/) agree on. The module holds everything that needs the
// office's UNO libraries; the program loads it on the first use of the
// spreadsheet, so that a machine without LibreOffice still runs the program
// and only the spreadsheet reports the missing office.
//
// Both sides are built together from the same headers; the version number
// guards against a module left over from another build.
#include "spreadsheet.h"

inline constexpr int kVersaoModuloPlanilha = 4;
// The module's file, in the running executable's folder.
inline constexpr const char kArquivoModuloPlanilha[] = "norva_planilha.so";
// The one symbol the module exports.
inline constexpr const char kEntradaModuloPlanilha[] = "norva_planilha_modulo";

struct ModuloPlanilha {
    int versao;
    // Starts (or attaches to) the office and returns an object without
    // workbook; the caller owns it. Throws ErroPlanilha.
    Planilha* (*cria)();
    // As encerraPlanilhas().
    void (*encerra)();
};

// The entry point: returns the module's functions, or nullptr when `versao`
// is not the module's. `configuracao` is how the module reads the program's
// configuration each time it starts the office; `encerrando` tells it that
// the program has been asked to end (a signal), which stops a start of the
// office under way.
using EntradaModuloPlanilha = const ModuloPlanilha* (*)(int versao, ConfiguracaoPlanilha (*configuracao)(),
                                                        bool (*encerrando)());
