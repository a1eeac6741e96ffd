// What the tests share: the sample shop in a local database opened by the program's data
// module, its company holding the test certificate and the CSC of fake-sefaz, the fiscal data module
// configured by the company load as the program configures it, its operations installed as the
// composition installs them, and one fake-sefaz process for the whole test binary reached through
// the endpoint file in the data folder (as run.sh does). Each test starts with no NFC-e, nothing
// authorised, no scripted answer, and one open sale `venda` of two items paid in cash.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "../componente_fixture.h"
#include "core/classe_empresa.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "fiscal/component/KrvNFeWebServices.h"
#include "fiscal/nfce/dm_fiscal.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "fiscal/nfce/nfce_situacao.h"
#include "core/classe_usuario.h"
#include "core/dispositivo_empresa.h"
#include "core/servicos_fixture.h"
#include "loja_nfce_carga.h"
#include "loja_nfce_fixture.h"
#include "sample_shop.h"

namespace kv::nfce::teste {

using namespace kv::fiscal;
using namespace kv::fiscal::teste;

class NfceTest : public kv::nfce::test::LojaNfce {
 public:
  static void SetUpTestSuite() {
    setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
    LojaNfce::SetUpTestSuite();
    pasta = dataFolder;
    setenv("KORVESSA_HOME", pasta.c_str(), 1);
    DarSchemas(pasta);
    // One authority for the whole binary: the fiscal module reads its endpoint table once.
    static FakeSefazProcesso receita;
    sefaz = &receita;
    ini = pasta + "/ZAZaZOzAvodozav.ini";
    GravarTexto(ini, sefaz->Controle("GET", "/_control/ini"));
  }
  static void TearDownTestSuite() {
    OperacoesNfce() = {};
    kv::core::DM().DataModuleDestroy();
  }

  void SetUp() override {
    LojaNfce::SetUp();
    setenv("KORVESSA_HOME", pasta.c_str(), 1);
    for (const char* c : {"/_control/scripts", "/_control/log", "/_control/registros"}) sefaz->Controle("DELETE", c);
    DarCertificadoECsc();
    Ambiente(2);  // the company load configures the fiscal module (homologation, as the sample shop)
    c = &DmFiscal().KrvNfce();
    Apontar(*c);
    OperacoesNfce() = {};
    LigarOperacoesNfce();
    EtapaEmissaoNfce() = nullptr;
    venda = NovaVenda();
  }
  void TearDown() override {
    EtapaEmissaoNfce() = nullptr;
    LojaNfce::TearDown();
  }

  // A kill test's child process on the data folder `pasta` (copied from the template): the first run
  // loads the sample shop, the certificate and the CSC and signs in; a run after it (the program
  // started again) loads the signed-in user and the company as the start does. Either way the fiscal
  // module points at this suite's fake-sefaz through the endpoint file `ini`.
  static void AbrirLojaNoFilho(const std::string& pasta, const std::string& ini, bool primeira) {
    setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
    setenv("KORVESSA_HOME", pasta.c_str(), 1);
    kv::test::TestApp();
    auto& dm = kv::core::DM();
    dm.SetDataFolder(pasta);
    dm.CreateDB();
    NfceTest::ini = ini;
    if (primeira) {
      DarSchemas(pasta);
      kv::nfce::test::CarregarLoja(kv::sandbox::SampleShop());
      DarCertificadoECsc();
      kv::nfce::test::AbrirLoja(pasta);
    } else {
      kv::core::DefinirArquivoLoginCache(pasta + "/login.json");
      kv::core::Usuario().PreencherDadosUsuarioAberto();
      kv::core::Empresa().AlterarGanchos([](kv::core::TEmpresaGanchos& g) {
        g.PreencherDadosNfce = [](const std::string& id) { DmFiscal().PreencherDadosNfce(id); };
      });
      kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
      kv::core::TMyThread::Aguardar(10000);
    }
    Apontar(DmFiscal().KrvNfce());
    LigarOperacoesNfce();
  }

  // The official schemas in the data folder's "Schemas", where the runtime package puts them.
  static void DarSchemas(const std::string& dados) {
    std::error_code ec;
    std::filesystem::create_directory_symlink(Schemas(), dados + "/Schemas", ec);
  }
  // The company's certificate (the test authority's company certificate) and fake-sefaz's CSC.
  static void DarCertificadoECsc() {
    Exec("update empresa set emp_certificado = 'certificado-de-teste', emp_certificado_atual = 'certificado-de-teste', "
         "emp_certificado_atual_caminho = '" + Certs("empresa.pfx") + "', emp_certificado_senha = '" + kSenha +
         "', emp_certificado_validade = date '2035-12-31', emp_certificado_csc = '" + kCSC +
         "', emp_certificado_csc_id = '1', sincronizacao_certificado_csc = 1 where emp_idpk = 1");
  }
  // The component sends to this suite's fake-sefaz (the endpoint table is read again).
  static void Apontar(TKrvNFe& componente) {
    componente.Configuracoes().Arquivos().SetIniServicos(ini);
    componente.Configuracoes().WebServices().Params.clear();
  }

  // An open sale of 2 x 7.50 and 1 x 4.00, paid 19.00 in cash; returns its id.
  std::string NovaVenda() {
    using kv::nfce::test::LinhaVenda;
    return std::to_string(Venda({LinhaVenda{.produto = 1126, .quantidade = 2, .unitario = 7.5},
                                 LinhaVenda{.produto = 1127, .quantidade = 1, .unitario = 4}},
                                {{.forma = 1, .valor = 19}}, 19,
                                "ven_status = 'Aberta', ven_tipo = 'pedido', sincronizacao = 0"));
  }
  // The highest number given so far in the company's environment, plus one.
  int ProximoNumero() { return kv::core::Empresa().SequenciaFiscal().NumeroUltimaNfce + 1; }

  std::string Nfce(const std::string& id, const std::string& coluna) {
    return Str("select " + coluna + " from nfce where nof_idpk = " + id);
  }
  std::string Venda(const std::string& coluna) { return Str("select " + coluna + " from venda where ven_idpk = " + venda); }
  TWebServices& WS() { return dynamic_cast<TWebServices&>(*c->WebServices); }
  using LojaNfce::Venda;

  inline static std::string pasta, ini;
  inline static FakeSefazProcesso* sefaz = nullptr;
  TKrvNFe* c = nullptr;
  std::string venda;
};

}  // namespace kv::nfce::teste
