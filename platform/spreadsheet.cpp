// Spreadsheet automation, the program's side: configuration, the factory
// that tests install, and the loading of the module that drives the office
// (platform/uno/planilha_uno.cpp). The module links the office's UNO
// libraries; the program does not, so it starts on a machine without
// LibreOffice and only the spreadsheet reports the office missing.
#include "spreadsheet.h"
#include "spreadsheet_modulo.h"
#include "sinais.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#ifndef NORVA_LO_PROGRAM
#define NORVA_LO_PROGRAM "/usr/lib/libreoffice/program"
#endif

namespace {

const QString kNaoCarregou =
    QStringLiteral("Não foi possível carregar o módulo de planilha eletrônica (LibreOffice Calc).");

bool verdadeiro(const char* v) { return v && *v && std::strcmp(v, "0") != 0; }

ConfiguracaoPlanilha configuracaoPadrao() {
    ConfiguracaoPlanilha c;
    const char* prog = std::getenv("NORVA_SOFFICE");
    c.programa = prog && *prog ? QString::fromLocal8Bit(prog) : QStringLiteral(NORVA_LO_PROGRAM "/soffice.bin");
    // With Qt's offscreen platform nothing could be shown anyway.
    c.oculta = verdadeiro(std::getenv("NORVA_PLANILHA_OCULTA")) ||
               qgetenv("QT_QPA_PLATFORM") == "offscreen";
    return c;
}

std::optional<ConfiguracaoPlanilha>& configuracaoAtual() {
    static std::optional<ConfiguracaoPlanilha> c;
    return c;
}

FabricaPlanilha& fabrica() {
    static FabricaPlanilha f;
    return f;
}

// Modules loaded so far, by absolute path (normally just one). Never
// unloaded: the UNO runtime and the exit handler of the module stay in use
// until the process ends.
struct ModuloCarregado {
    QString caminho;
    const ModuloPlanilha* funcoes;
};
std::vector<ModuloCarregado>& carregados() {
    static auto* v = new std::vector<ModuloCarregado>;
    return *v;
}

// The folder of the running executable itself (not paths::exeDir(), which
// the environment may point at the data instead).
QString pastaDoExecutavel() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size())
            return QFileInfo(QFile::decodeName(QByteArray(buf.data(), static_cast<int>(n)))).absolutePath();
        buf.resize(buf.size() * 2);
    }
}

const ModuloPlanilha& modulo() {
    const ConfiguracaoPlanilha c = configuracaoPlanilha();
    QString caminho;
    if (!c.modulo.isEmpty()) {
        // Always a path: a bare name would send dlopen through the library
        // search path.
        caminho = QFileInfo(c.modulo).absoluteFilePath();
    } else {
        const QString pasta = pastaDoExecutavel();
        if (pasta.isEmpty())
            throw ErroPlanilha(kNaoCarregou + QStringLiteral(" A pasta do programa não pôde ser determinada."));
        caminho = pasta + u'/' + QLatin1String(kArquivoModuloPlanilha);
    }
    for (const ModuloCarregado& m : carregados())
        if (m.caminho == caminho) return *m.funcoes;

    if (!QFileInfo(caminho).isFile())
        throw ErroPlanilha(kNaoCarregou + QStringLiteral(" O arquivo \"%1\" não foi encontrado. "
                                                         "Verifique a instalação do programa.")
                                              .arg(QDir::toNativeSeparators(caminho)));
    ::dlerror();
    void* h = ::dlopen(QFile::encodeName(caminho).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* erro = ::dlerror();
        throw ErroPlanilha(kNaoCarregou + QStringLiteral(" Verifique a instalação do LibreOffice. Erro: ") +
                           QString::fromLocal8Bit(erro ? erro : "desconhecido"));
    }
    const auto entrada = reinterpret_cast<EntradaModuloPlanilha>(::dlsym(h, kEntradaModuloPlanilha));
    const ModuloPlanilha* funcoes = entrada ? entrada(kVersaoModuloPlanilha, &configuracaoPlanilha, &sinais::encerramentoPedido) : nullptr;
    // A library that is not this module, or a module of another build, stays
    // loaded but unused: unloading could run code of a foreign library.
    if (!funcoes || funcoes->versao != kVersaoModuloPlanilha || !funcoes->cria || !funcoes->encerra)
        throw ErroPlanilha(kNaoCarregou + QStringLiteral(" O arquivo \"%1\" não é um módulo desta versão do programa.")
                                              .arg(QDir::toNativeSeparators(caminho)));
    carregados().push_back({caminho, funcoes});
    return *funcoes;
}

} // namespace

// ---------------------------------------------------------------------------
ConfiguracaoPlanilha configuracaoPlanilha() {
    auto& c = configuracaoAtual();
    if (!c) c = configuracaoPadrao();
    return *c;
}

void defineConfiguracaoPlanilha(const ConfiguracaoPlanilha& c) { configuracaoAtual() = c; }

void defineFabricaPlanilha(FabricaPlanilha f) { fabrica() = std::move(f); }

std::unique_ptr<Planilha> criaPlanilha() {
    if (fabrica()) return fabrica()();
    return std::unique_ptr<Planilha>(modulo().cria());
}

void encerraPlanilhas() {
    // Nothing to end when the module was never loaded.
    for (const ModuloCarregado& m : carregados()) m.funcoes->encerra();
}
