// What the NFC-e module's tests share: a fresh local database opened by the program's data module,
// the data folder pointed at it, a company and a sale, the fiscal component configured for the test
// company and pointed at a fake-sefaz process, and the module operations installed over them.
//
// The row generation and the document build belong to other parts of the module; until those are in
// the build the fixture stands in for them with the least they do: one numbered row per sale, and
// a minimal NFC-e of that row's number with a fresh numeric code (so a fresh key) per build.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <memory>
#include <string>

#include "../componente_fixture.h"
#include "core/dm.h"
#include "core/db/query.h"
#include "fiscal/component/KrvNFeWebServices.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "support/db_template.h"

namespace kv::nfce::teste {

using namespace kv::fiscal;
using namespace kv::fiscal::teste;

class NfceTest : public ::testing::Test {
 public:
  void SetUp() override {
    setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
    pasta = kv::test::OpenFreshDatabase(kv::core::DM());
    setenv("KORVESSA_HOME", pasta.c_str(), 1);
    Exec("insert into empresa (emp_idpk, emp_sistema_idpk, emp_cnpj_cpf, emp_certificado_csc, emp_certificado_csc_id) "
         "values (1, 1, '11222333000181', '" + std::string(kCSC) + "', '1')");
    Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_status, ven_tipo, sincronizacao) values (-7, 1, current_date, 'Aberta', 'pedido', 0)");
    sefaz = std::make_unique<FakeSefazProcesso>();
    c = ComponenteNFCe();
    sefaz->Apontar(*c);
    c->Configuracoes().Arquivos().SetPathSalvar(pasta + "/XML");
    c->Configuracoes().Arquivos().SalvarEvento = true;
    auto& o = OperacoesNfce();
    o = {};
    o.Componente = [this] { return c.get(); };
    o.GerarNfce = [this](const std::string& venda) { return NovaLinha(venda, 1, 1); };
    o.GerarNfceRecebimento = [this](const std::string&, const std::string&, const std::string&, const std::string&,
                                    const std::string&, double) { return NovaLinha("", 5, 2); };
    o.GerarXmlNfce = [this](const std::string& id) { Construir(id); };
    o.AtualizarNfceProximoNumero = [this](const std::string& id) {
      Exec("update nfce set nof_numero = " + std::to_string(ProximoNumero()) + ", nof_chave = null where nof_idpk = " + id);
    };
    o.SerieFiscal = [] { return 1; };
  }
  void TearDown() override {
    OperacoesNfce() = {};
    unsetenv("KORVESSA_CA_BUNDLE");
    kv::core::DM().DataModuleDestroy();
  }

  std::string NovaLinha(const std::string& venda, int origem, int tipo) {
    const int id = static_cast<int>(Num("select coalesce(min(nof_idpk), 0) - 1 from nfce"));
    Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_idempotente, nof_status, nof_serie, nof_numero, "
         "nof_origem, nof_tipo, nof_origem_id, nof_data_emissao, sincronizacao) values (" +
         std::to_string(id) + ", 1, 'GUID" + std::to_string(-id) + "', 1, 1, " + std::to_string(ProximoNumero()) + ", " +
         std::to_string(origem) + ", " + std::to_string(tipo) + ", " + (venda.empty() ? "null" : "'" + venda + "'") +
         ", current_date, 1)");
    return std::to_string(id);
  }
  // The stand-in numbering: the next number after the highest stored (the first is 501).
  int ProximoNumero() { return static_cast<int>(Num("select coalesce(max(nof_numero), 500) + 1 from nfce")); }
  void Construir(const std::string& id) {
    c->NotasFiscais().Clear();
    NotaFiscal& n = c->NotasFiscais().Add();
    n.NFe() = NFCeMinima();
    n.NFe().Ide.nNF = static_cast<int>(Num("select nof_numero from nfce where nof_idpk = " + id));
    n.NFe().Ide.cNF = 10000000 + static_cast<int>(QDateTime::currentMSecsSinceEpoch() % 1000000) * 10 + (++builds % 10);
    n.GerarXML();
    Exec("update nfce set nof_chave = '" + n.NumID() + "' where nof_idpk = " + id);
  }

  void Exec(const std::string& sql) {
    auto& dm = kv::core::DM();
    dm.ExecInTransaction(dm.transacaoEscrita, [&] { kv::core::CriarQuery(&dm.conexaoEscrita, &dm.transacaoEscrita, sql); });
  }
  std::string Str(const std::string& sql) {
    auto q = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr, sql);
    return q->Eof() ? std::string() : q->Fields(0).AsString();
  }
  double Num(const std::string& sql) {
    auto q = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr, sql);
    return q->Eof() ? 0 : q->Fields(0).AsFloat();
  }
  std::string Nfce(const std::string& id, const std::string& coluna) {
    return Str("select " + coluna + " from nfce where nof_idpk = " + id);
  }
  TWebServices& WS() { return dynamic_cast<TWebServices&>(*c->WebServices); }

  std::string pasta;
  std::unique_ptr<FakeSefazProcesso> sefaz;
  std::unique_ptr<TKrvNFe> c;
  int builds = 0;
};

}  // namespace kv::nfce::teste
