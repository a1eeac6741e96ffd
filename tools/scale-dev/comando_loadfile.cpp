/*
 * Turns a command line into the load files of one label-scale format. The arguments are checked
 * before a file or database is opened, so a usage error writes nothing and ends in status 2. One
 * load object is then filled, from a JSON document or through a read-only database connection, and
 * after that it receives its format and writes its files. Failures past the argument checks arrive
 * as exceptions and end in status 1, with the message on standard error; standard output carries
 * just the paths of the files written.
 */
#include "comando_loadfile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "core/db/connection.h"
#include "core/db/engine.h"
#include "core/db/query.h"
#include "scales/krv_carga_bal.h"
#include "scales/krv_carga_bal_json.h"
#include "scales/krv_carga_bal_produtos.h"

namespace kv::scaledev {

namespace {

int Uso(const std::string& motivo) {
  std::cerr << "scale-dev loadfile: " << motivo
            << "\nuso: scale-dev loadfile FORMATO (--db ARQ | --fixture ARQ.json) --out PASTA [--empresa ID]\n"
               "                        [--setor-geral N | --setor-categoria]\nformatos:";
  // Walks the enumeration by number, so its values must run without gaps from 0 to
  // kModelosCargaBal - 1.
  for (int m = 0; m < kv::scales::kModelosCargaBal; ++m)
    std::cerr << " " << kv::scales::NomeEnumeracaoCargaBal(static_cast<kv::scales::TKrvCargaBalModelo>(m));
  std::cerr << "\n";
  return 2;
}

// Fills the load from a copy-free, read-only connection to the database file.
int ProdutosDoBanco(const std::string& arquivo, const std::string& empresa,
                    const kv::scales::TOpcoesSetorCargaBal& setor, kv::scales::TKrvCargaBal& carga) {
  // The process id in the folder name keeps two runs at the same time apart.
  const std::string pasta =
      (std::filesystem::temp_directory_path() / ("scale-dev-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(pasta);
  // Removes the folder on a normal return and on an exception alike. It is declared before the
  // connection, so it is destroyed after it; the error_code form keeps remove_all from throwing
  // inside the destructor.
  struct TPastaDaExecucao {
    std::string caminho;
    ~TPastaDaExecucao() {
      std::error_code ec;
      std::filesystem::remove_all(caminho, ec);
    }
  } pastaDaExecucao{pasta};
  kv::db::PrepareEngine(pasta);
  kv::db::Connection c("scale-dev");
  kv::db::ConnectionParams p;
  p.database = std::filesystem::absolute(arquivo).string();
  p.readOnly = true;
  c.Params() = p;
  c.Connect();
  long long id = 0;
  // An empty id means the option was not given: the company with the lowest emp_idpk is used.
  if (!empresa.empty()) {
    id = std::stoll(empresa);
  } else {
    kv::db::Query q(c);
    q.SetSQL("select first 1 emp_idpk from empresa order by emp_idpk");
    q.Open();
    if (q.Eof()) throw kv::scales::EKrvCargaBal("O banco não tem empresa.");
    id = q.FieldByName("emp_idpk").AsLargeInt();
  }
  const int n = kv::scales::PreencherProdutosCargaBal(c, id, setor, carga);
  c.Disconnect();
  return n;
}

}  // namespace

int ComandoLoadfile(int argc, char** argv) {
  if (argc < 3) return Uso("informe o formato");
  const int modelo = kv::scales::ModeloCargaBalPorNome(argv[2]);
  if (modelo < 0) return Uso(std::string("formato desconhecido: ") + argv[2]);
  std::map<std::string, std::string> o;
  bool porCategoria = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--setor-categoria") {
      porCategoria = true;
    } else if ((a == "--db" || a == "--fixture" || a == "--out" || a == "--empresa" || a == "--setor-geral") &&
               i + 1 < argc) {
      // Takes the next argument as the value, whatever it looks like; a repeated option keeps its
      // last value.
      o[a] = argv[++i];
    } else {
      return Uso("opção desconhecida ou sem valor: " + a);
    }
  }
  // Each count is 0 or 1, so equality catches both cases at once: neither source given, or both.
  if (o.count("--db") == o.count("--fixture")) return Uso("informe --db ou --fixture");
  if (!o.count("--out")) return Uso("informe --out PASTA");
  if (porCategoria && o.count("--setor-geral")) return Uso("use --setor-geral ou --setor-categoria, não os dois");
  if (o.count("--empresa") && o["--empresa"].find_first_not_of("0123456789") != std::string::npos)
    return Uso("--empresa deve ser um número");

  try {
    kv::scales::TKrvCargaBal carga;
    if (o.count("--fixture")) {
      std::ifstream f(o["--fixture"]);
      if (!f) throw kv::scales::EKrvCargaBal("Não foi possível ler " + o["--fixture"] + ".");
      nlohmann::ordered_json doc;
      try {
        doc = nlohmann::ordered_json::parse(f);
      } catch (const nlohmann::json::exception&) {
        throw kv::scales::EKrvCargaBal(o["--fixture"] + " não é um JSON válido.");
      }
      kv::scales::CarregarCargaBalJson(doc, carga);
    } else {
      kv::scales::TOpcoesSetorCargaBal setor;
      setor.PorCategoria = porCategoria;
      if (o.count("--setor-geral")) setor.CodigoSetorGeral = o["--setor-geral"];
      // Indexing the map with an absent "--empresa" yields an empty string, which ProdutosDoBanco
      // understands as no company chosen.
      if (ProdutosDoBanco(o["--db"], o["--empresa"], setor, carga) == 0) {
        std::cerr << "Nenhum produto foi encontrado para gerar o arquivo!\n";
        return 1;
      }
    }
    carga.Modelo = static_cast<kv::scales::TKrvCargaBalModelo>(modelo);
    // Progress goes to standard error so that standard output stays a plain list of paths.
    carga.OnProgresso = [](const std::string& m, int, int) { std::cerr << m << "\n"; };
    carga.GerarArquivos(o["--out"]);
    for (const std::string& a : carga.ArquivosGerados()) std::cout << a << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}

}  // namespace kv::scaledev
