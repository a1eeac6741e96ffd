// A benchmark's counter: its own database (base_bench.h) holding one company, one unit and a
// catalogue of numbered products with a large stock, and the sale's context over the program's
// two connections.
#pragma once

#include <memory>
#include <string>

#include "core/db/connection.h"
#include "sale/classe_caixa.h"
#include "sale/contexto_venda.h"

namespace kv::bench {

// Opens `leitura` read-only on the benchmark's database `caminho` (both connections keeping their
// prepared statements when `cacheDeComandos`, as the program's do) and returns the sale context over
// the two, signed in as the benchmark's user ("7", "Bench") in company 1.
std::unique_ptr<sale::ContextoVenda> ConectarContexto(db::Connection& escrita, db::Connection& leitura,
                                                      const std::string& caminho, bool cacheDeComandos);

// The barcode (EAN-13 length) of product `i` of the catalogue.
std::string EanBench(int i);

struct TCatalogoBench {
  int produtos = 200;
  int cicloPreco = 50;          // product i costs 1 + (i % cicloPreco) × 0.37
  bool estoqueNegativo = true;  // the products may be sold below zero
  int pacotes = 0;              // the first `pacotes` products also have a box of 6 under "1" + their barcode
};

struct TBaseVendaBench {
  db::Connection escrita{"conexaoEscrita"};
  db::Connection leitura{"conexaoLeitura"};
  std::string caminho;  // the database file
  std::unique_ptr<sale::ContextoVenda> ctx;
  std::unique_ptr<sale::TCaixa> caixa;

  // Creates the database under "<temp>/<prefixo>-XXXXXX" with company 1, unit 1 and the catalogue,
  // in one transaction; `escrita` stays connected.
  TBaseVendaBench(const std::string& prefixo, const TCatalogoBench& catalogo);

  // The cash account 10 and the cash payment form `idpk` on it.
  void FormaDinheiro(int idpk);

  // Connects `leitura` read-only to the database and makes the sale's context as user 7 of company
  // 1. With `controlarCaixa` the register is controlled and one is opened now. With
  // `cacheDeComandos` both connections keep their prepared statements, as the program's do.
  void Conectar(bool controlarCaixa, bool cacheDeComandos = true);
};

}  // namespace kv::bench
