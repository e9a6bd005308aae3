#pragma once
// One headless office for a whole test executable, ended when its tests
// are done:
//
//   [[maybe_unused]] ::testing::Environment* const ambiente =
//       ::testing::AddGlobalTestEnvironment(new AmbienteEscritorio);
#include "spreadsheet.h"

#include <gtest/gtest.h>

class AmbienteEscritorio : public ::testing::Environment {
public:
    void SetUp() override
    {
        ConfiguracaoPlanilha c = configuracaoPlanilha();
        c.oculta = true;
        defineConfiguracaoPlanilha(c);
    }
    void TearDown() override { encerraPlanilhas(); }
};
