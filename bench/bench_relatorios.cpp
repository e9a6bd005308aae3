// Every report of the chooser on the large generated year (or on years of
// other sizes, below), for bimesters 2 and 6 (months 4 and 12 for the
// personnel-expense annex, four-month periods 1 and 3 for the fiscal
// management report), run as the user runs it from the chooser, questions
// answered "Não". For each run it prints:
//
//   - the run's time;
//   - its floor, measured in the same process right after the run: one bare
//     scan ("select count(*)") of each table and view the run's statements
//     read, and each procedure called once per distinct argument list,
//     on the connection (year) the run sent them to;
//   - its join floor: the same, with the joins its lines cannot do without
//     (PisoJuncoes.h) in place of the bare scans of the tables they read;
//   - the ratio to each, the number of statements sent, the peak resident
//     memory of the run;
//   - whether the run with every sum line by line (the reference form)
//     prints exactly the same pages.
//
//   bench_relatorios [--sem-linha-a-linha] [--relatorios anexo1,anexo4,...] [--repeticoes N] [--detalhe]
//                    [--bimestres 2,6] [--tamanhos meio,grande,dobro]
//
// --detalhe also times each statement of a run alone and prints the
// slowest ones under the table's line. --tamanhos runs the same on the
// half, large and doubled years, one after the other (a table each), and
// then prints how each report's time and its join floor grow with the
// data: large over half, doubled over large.
//
// The years: see ano_grande.h (NORVA_BENCH_DIR names a folder made by
// `brixgen --size large`, NORVA_BENCH_DIR_MEIO and NORVA_BENCH_DIR_DOBRO
// the ones of `--size half` and `--size double`; without it a year is
// generated first, minutes). Exits 1 when a run fails or differs from its
// line-by-line form.
#include "Dados.h"
#include "NORVAPrincipal.h"
#include "PisoJuncoes.h"
#include "SomasAnexo.h"
#include "ano_grande.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_impAnexo10.h"
#include "f_impAnexo101.h"
#include "report.h"
#include "sqldb.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kAno = 2006;

struct Relatorio {
    const char* nome;
    int linha; // row of the chooser
};
const Relatorio kRelatorios[] = {
    {"anexo1", 0}, {"anexo1b", 1}, {"anexo2", 2}, {"anexo3", 3},   {"anexo4", 4},  {"anexo5", 5},
    {"anexo6", 6}, {"anexo7", 7},  {"anexo8", 8}, {"anexo10", 11}, {"gestao", 10},
};

struct Enviada {
    bool anterior; // sent to the previous year's connection
    QString sql;
};

struct Execucao {
    double ms = 0;
    double cpuMs = 0; // processor time of the process (the engine runs in it)
    double piso = 0;
    long picoKb = 0;
    std::vector<Enviada> enviadas;
    QStringList paginas;
    QStringList mensagens;
};

// Peak resident memory of the process since the last reset, in kB.
long picoKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
void zeraPico()
{
    // Heap freed by earlier runs goes back to the system first, so that the
    // peak is the run's own.
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Processor time the process has used, in milliseconds: on a machine shared
// with other work it says what a run costs better than the clock does.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1000.0 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1000.0;
}

// One run of a report from the chooser.
Execucao roda(const Relatorio& r, int bimestre)
{
    Execucao e;
    ui::ScriptedDialogs dialogos;
    dialogos.defaultAnswer = ui::No;
    dialogos.onPreview = [&e](Report& rep) { e.paginas += rep.renderText(); };
    dialogos.onModal = [bimestre](QDialog* d) {
        if (auto* a = qobject_cast<TImpAnexo10*>(d)) {
            a->combomes->setCurrentIndex(2 * bimestre - 1);
            a->BtnImprimirClick();
        } else if (auto* f = qobject_cast<TForm101*>(d)) {
            f->RQua->setChecked(true);
            f->RQuaClick();
            f->combomes->setCurrentIndex((bimestre + 1) / 2 - 1);
            f->BtnImprimirClick();
        }
        return int(QDialog::Rejected);
    };
    ui::setDialogs(&dialogos);
    SqlConnection::onStatement = [&e](const SqlConnection& c, const QString& sql) {
        e.enviadas.push_back({&c == &dm->ConexaoAnt, sql});
    };
    FrmImprime->combomes->setCurrentIndex(bimestre - 1);
    FrmImprime->selecionaLinha(r.linha);
    zeraPico();
    const double t0 = AgoraMs();
    const double c0 = cpuMs();
    FrmImprime->ListView1Click();
    e.ms = AgoraMs() - t0;
    e.cpuMs = cpuMs() - c0;
    e.picoKb = picoKb();
    SqlConnection::onStatement = nullptr;
    ui::setDialogs(nullptr);
    for (const auto& m : dialogos.messages)
        e.mensagens << m.text;
    return e;
}

// The tables, views and procedure calls the statements read, per connection.
struct Leituras {
    QSet<QString> tabelas[2];
    QSet<QString> chamadas[2];
};
Leituras leituras(const std::vector<Enviada>& enviadas)
{
    static const QRegularExpression chamada(QStringLiteral("\\b(?:from|join)\\s+([a-z_][a-z0-9_$]*)\\s*\\(([^()]*)\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tabela(QStringLiteral("\\b(?:from|join)\\s+([a-z_][a-z0-9_$]*)(?![a-z0-9_$]*\\s*\\()"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lista(QStringLiteral("\\bfrom\\s+[a-z_][a-z0-9_$]*(?:\\s+[a-z_][a-z0-9_$]*)?((?:\\s*,\\s*[a-z_][a-z0-9_$]*(?:\\s+[a-z_][a-z0-9_$]*)?)+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    Leituras l;
    for (const Enviada& e : enviadas) {
        const int c = e.anterior ? 1 : 0;
        for (auto it = chamada.globalMatch(e.sql); it.hasNext();) {
            const auto m = it.next();
            l.chamadas[c].insert(m.captured(1).toUpper() + QLatin1Char('(') + m.captured(2).trimmed() + QLatin1Char(')'));
        }
        for (auto it = tabela.globalMatch(e.sql); it.hasNext();)
            l.tabelas[c].insert(it.next().captured(1).toUpper());
        for (auto it = lista.globalMatch(e.sql); it.hasNext();)
            for (const QString& parte : it.next().captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                l.tabelas[c].insert(parte.trimmed().section(QLatin1Char(' '), 0, 0).toUpper());
    }
    return l;
}

// The names of the tables and views of a database, and of its procedures
// (a selectable procedure without parameters is read as "from NAME", like a
// table: its one call is part of the floor).
QSet<QString> relacoes(SqlConnection& c)
{
    ClientDataSet ds;
    c.select(QStringLiteral("select trim(rdb$relation_name) as n from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                            "union select trim(rdb$procedure_name) from rdb$procedures where coalesce(rdb$system_flag, 0) = 0"),
             ds);
    QSet<QString> s;
    for (ds.first(); !ds.eof(); ds.next())
        s.insert(ds.fieldByName(QStringLiteral("N")).asString());
    return s;
}

// Time of one bare scan of each table read and one call of each procedure
// call, in milliseconds. With `juncoes` (the join floor, PisoJuncoes.h):
// those joins instead of the bare scans of the tables they read.
double piso(const std::vector<Enviada>& enviadas, const std::vector<pisojuncao::Juncao>& juncoes = {})
{
    const Leituras l = leituras(enviadas);
    const double t0 = AgoraMs();
    for (int c = 0; c < 2; ++c) {
        SqlConnection& con = c ? dm->ConexaoAnt : dm->Conexao;
        if (l.tabelas[c].isEmpty() && l.chamadas[c].isEmpty())
            continue;
        static std::map<int, QSet<QString>> conhecidas;
        if (!conhecidas.count(c))
            conhecidas[c] = relacoes(con);
        QStringList textos;
        QSet<QString> cobertas;
        for (const pisojuncao::Juncao& j : juncoes)
            if (j.anterior == (c == 1)) {
                textos << j.sql;
                for (const QString& t : j.cobre)
                    cobertas.insert(t);
            }
        for (const QString& t : l.tabelas[c])
            if (conhecidas[c].contains(t) && !cobertas.contains(t))
                textos << QStringLiteral("select count(*) from ") + t;
        for (const QString& p : l.chamadas[c])
            textos << QStringLiteral("select count(*) from ") + p;
        for (const QString& sql : textos) {
            try {
                (void)con.selectValue(sql);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "piso: %s: %s\n", qPrintable(sql), e.what());
            }
        }
    }
    return AgoraMs() - t0;
}

// The medians of one report's runs for one period on one year.
struct Medida {
    double ms = 0;
    double cpuMs = 0;
    double pisoJuncoes = 0;
    long picoKb = 0;
};

struct Tamanho {
    const char* nome;
    db::GeneratorOptions::Size tamanho;
};
const Tamanho kTamanhos[] = {
    {"meio", db::GeneratorOptions::Size::Half},
    {"grande", db::GeneratorOptions::Size::Large},
    {"dobro", db::GeneratorOptions::Size::Double},
};

// "a / b" with two decimals, "-" when the times are too short to tell.
QString razaoDeTempos(double a, double b)
{
    return b >= 50 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
}

QString periodo(const Relatorio& r, int b)
{
    if (!std::strcmp(r.nome, "anexo10"))
        return QStringLiteral("mês %1").arg(2 * b);
    if (!std::strcmp(r.nome, "gestao"))
        return QStringLiteral("quadr. %1").arg((b + 1) / 2);
    return QStringLiteral("bim. %1").arg(b);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVA"));
    bool linhaALinha = true;
    bool detalhe = false;
    int repeticoes = 1;
    QStringList escolhidos;
    std::vector<int> bimestres{2, 6};
    std::vector<Tamanho> tamanhos{kTamanhos[1]};
    bool usoErrado = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sem-linha-a-linha"))
            linhaALinha = false;
        else if (!std::strcmp(argv[i], "--relatorios") && i + 1 < argc)
            escolhidos = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (!std::strcmp(argv[i], "--detalhe"))
            detalhe = true;
        else if (!std::strcmp(argv[i], "--repeticoes") && i + 1 < argc)
            repeticoes = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--bimestres") && i + 1 < argc) {
            bimestres.clear();
            for (const QString& b : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const int n = b.toInt();
                if (n < 1 || n > 6)
                    usoErrado = true;
                bimestres.push_back(n);
            }
            usoErrado = usoErrado || bimestres.empty();
        } else if (!std::strcmp(argv[i], "--tamanhos") && i + 1 < argc) {
            tamanhos.clear();
            for (const QString& t : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const auto it = std::find_if(std::begin(kTamanhos), std::end(kTamanhos),
                                             [&t](const Tamanho& k) { return t == QLatin1String(k.nome); });
                if (it == std::end(kTamanhos))
                    usoErrado = true;
                else
                    tamanhos.push_back(*it);
            }
            usoErrado = usoErrado || tamanhos.empty();
        } else
            usoErrado = true;
    }
    if (usoErrado) {
        std::fprintf(stderr, "uso: bench_relatorios [--sem-linha-a-linha] [--relatorios anexo1,anexo4,...] [--repeticoes N] "
                             "[--detalhe] [--bimestres 2,6] [--tamanhos meio,grande,dobro]\n");
        return 2;
    }

    int falhas = 0;
    // (report, bimester) -> year size -> medians
    std::map<std::pair<QString, int>, std::map<QString, Medida>> medidas;
    for (const Tamanho& tamanho : tamanhos) {
        std::unique_ptr<QTemporaryDir> temporaria;
        OpcoesAnoGrande opcoes;
        opcoes.anoAnterior = true;
        opcoes.tamanho = tamanho.tamanho;
        if (tamanhos.size() > 1)
            std::printf("\nAno %s (%s):\n\n", tamanho.nome, VariavelDoAno(tamanho.tamanho));
        if (!PreparaAnoGrande(kAno, temporaria, opcoes))
            return 1;
        std::printf("| relatório | período | execução (ms) | piso simples (ms) | razão | piso das junções (ms) | razão | "
                    "instruções | pico (MB) | linha a linha igual |\n");
        std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
        for (const int b : bimestres) {
            for (const Relatorio& r : kRelatorios) {
                if (!escolhidos.isEmpty() && !escolhidos.contains(QLatin1String(r.nome)))
                    continue;
                // Medians of the run's time and of its floors; the highest peak.
                std::vector<double> ms, cpu, pisos, pisosJuncoes;
                const std::vector<pisojuncao::Juncao> juncoes = pisojuncao::doRelatorio(QLatin1String(r.nome));
                Execucao e;
                long pico = 0;
                for (int k = 0; k < repeticoes; ++k) {
                    e = roda(r, b);
                    ms.push_back(e.ms);
                    cpu.push_back(e.cpuMs);
                    pico = std::max(pico, e.picoKb);
                    pisos.push_back(piso(e.enviadas));
                    pisosJuncoes.push_back(juncoes.empty() ? pisos.back() : piso(e.enviadas, juncoes));
                }
                std::sort(ms.begin(), ms.end());
                std::sort(cpu.begin(), cpu.end());
                std::sort(pisos.begin(), pisos.end());
                std::sort(pisosJuncoes.begin(), pisosJuncoes.end());
                e.ms = ms[ms.size() / 2];
                e.piso = pisos[pisos.size() / 2];
                e.picoKb = pico;
                const double pisoJuncoes = pisosJuncoes[pisosJuncoes.size() / 2];
                medidas[{QLatin1String(r.nome), b}][QLatin1String(tamanho.nome)] = {e.ms, cpu[cpu.size() / 2], pisoJuncoes, pico};
                QString igual = QStringLiteral("-");
                if (e.paginas.isEmpty()) {
                    igual = QStringLiteral("SEM RELATÓRIO: ") + e.mensagens.join(QLatin1Char('|')).left(120);
                    ++falhas;
                } else if (linhaALinha) {
                    SomasAnexo::porLinha = true;
                    const Execucao ref = roda(r, b);
                    SomasAnexo::porLinha = false;
                    igual = ref.paginas == e.paginas ? QStringLiteral("sim") : QStringLiteral("NÃO");
                    if (ref.paginas != e.paginas)
                        ++falhas;
                }
                // A run that reads next to nothing has no meaningful ratio.
                auto razao = [&e](double p) { return p < 50 && e.ms < 100 ? QStringLiteral("-") : QString::number(e.ms / p, 'f', 2); };
                std::printf("| %s | %s | %.0f | %.0f | %s | %.0f | %s | %zu | %.0f | %s |\n", r.nome, qPrintable(periodo(r, b)),
                            e.ms, e.piso, qPrintable(razao(e.piso)), pisoJuncoes, qPrintable(razao(pisoJuncoes)),
                            e.enviadas.size(), double(e.picoKb) / 1024.0, qPrintable(igual));
                if (detalhe) {
                    std::vector<std::pair<double, QString>> cada;
                    for (const Enviada& x : e.enviadas) {
                        const double t = AgoraMs();
                        ClientDataSet ds;
                        (x.anterior ? dm->ConexaoAnt : dm->Conexao).select(x.sql, ds);
                        cada.emplace_back(AgoraMs() - t, x.sql);
                    }
                    std::sort(cada.begin(), cada.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
                    for (size_t i = 0; i < cada.size() && i < (std::getenv("NORVA_BENCH_SQL_INTEIRO") ? cada.size() : 4); ++i)
                        std::printf("|   | %.0f ms | %s |\n", cada[i].first,
                                    qPrintable(std::getenv("NORVA_BENCH_SQL_INTEIRO") ? cada[i].second : cada[i].second.left(300)));
                }
                std::fflush(stdout);
            }
        }
        FechaAnoGrande();
    }

    // Growth over the data size: each report's time, its processor time and
    // its join floor's time (what the year asks to read at the least) on the
    // larger year over the smaller one.
    if (tamanhos.size() > 1) {
        std::printf("\n| relatório | período | meio (ms) | grande (ms) | dobro (ms) | grande / meio | dobro / grande | "
                    "CPU meio (ms) | CPU grande (ms) | CPU dobro (ms) | CPU grande / meio | CPU dobro / grande | "
                    "piso grande / meio | piso dobro / grande | pico máx. (MB) |\n");
        std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (const int b : bimestres)
            for (const Relatorio& r : kRelatorios) {
                const auto it = medidas.find({QLatin1String(r.nome), b});
                if (it == medidas.end())
                    continue;
                const auto& m = it->second;
                auto tempo = [&m](const char* t, double Medida::*campo = &Medida::ms) {
                    return m.count(QLatin1String(t)) ? QString::number(m.at(QLatin1String(t)).*campo, 'f', 0) : QStringLiteral("-");
                };
                auto razao = [&m](const char* maior, const char* menor, double Medida::*campo) {
                    if (!m.count(QLatin1String(maior)) || !m.count(QLatin1String(menor)))
                        return QStringLiteral("-");
                    return razaoDeTempos(m.at(QLatin1String(maior)).*campo, m.at(QLatin1String(menor)).*campo);
                };
                long pico = 0;
                for (const auto& [nome, medida] : m)
                    pico = std::max(pico, medida.picoKb);
                std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %.0f |\n", r.nome,
                            qPrintable(periodo(r, b)), qPrintable(tempo("meio")), qPrintable(tempo("grande")),
                            qPrintable(tempo("dobro")), qPrintable(razao("grande", "meio", &Medida::ms)),
                            qPrintable(razao("dobro", "grande", &Medida::ms)), qPrintable(tempo("meio", &Medida::cpuMs)),
                            qPrintable(tempo("grande", &Medida::cpuMs)), qPrintable(tempo("dobro", &Medida::cpuMs)),
                            qPrintable(razao("grande", "meio", &Medida::cpuMs)),
                            qPrintable(razao("dobro", "grande", &Medida::cpuMs)),
                            qPrintable(razao("grande", "meio", &Medida::pisoJuncoes)),
                            qPrintable(razao("dobro", "grande", &Medida::pisoJuncoes)), double(pico) / 1024.0);
            }
    }
    return falhas == 0 ? 0 : 1;
}
