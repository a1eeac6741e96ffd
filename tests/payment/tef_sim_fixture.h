// A TEF component on the payment-library simulator, with scripted operator answers and the log kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "payment/krv_tef_api.h"
#include "payment/krv_tef_api_paygoweb.h"
#include "support/test_env.h"

namespace kv::payment::teste {

using Json = nlohmann::ordered_json;

// SetUp prepares the directory, the library path and an empty scenario but creates no component. A
// test queues its answers, may write another scenario, then calls Iniciar, and after that
// PagarCredito, which uses tef without checking it.
class TefSimFixture : public ::testing::Test {
 protected:
  std::string dir;
  std::vector<std::string> log;
  std::vector<std::string> mensagens;   // operator and customer messages, as "tela|texto"
  // One answer is taken from the front for each question, a "!" too. An empty queue also cancels,
  // so an unexpected question ends in a cancel instead of hanging the test.
  std::deque<std::string> respostasCampo;  // "!" cancels
  std::deque<int> respostasMenu;
  std::vector<std::string> titulosCampo, titulosMenu;
  std::vector<std::string> pendencias;
  TKrvTEFStatusTransacao decisaoPendente = TKrvTEFStatusTransacao::tefstsSucessoManual;
  // Negative turns it off. With 3, two waits pass and the third is cancelled, as is each later
  // one, because esperas is compared with "at least" and is not reset here.
  int cancelarAposEsperas = -1;  // cancel at the n-th wait
  int esperas = 0;
  int finalizadas = 0;
  std::unique_ptr<TKrvTEFAPI> tef;

  void SetUp() override {
    dir = kv::test::NewTempDir("tef") + "/";
    Biblioteca("lib/tef-sim/PGWebLib.so");
    Cenario(Json::object());
  }
  void TearDown() override {
    // The component goes while the scenario variable is still set and the lists its handlers write
    // to still exist.
    tef.reset();
    ::unsetenv("KRV_TEF_SIM_CENARIO");
  }

  // The variable stays set after the test; SetUp puts the default library back before the next
  // one.
  static void Biblioteca(const std::string& rel) {
    ::setenv("PathPGWebLib_x64", kv::test::BinaryPath(rel).c_str(), 1);
  }

  void Cenario(const Json& c) {
    const std::string f = dir + "cenario.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // variable points to it.
    std::ofstream(f) << c.dump();
    ::setenv("KRV_TEF_SIM_CENARIO", f.c_str(), 1);
  }

  // The simulator's host state as saved on disk, or an empty object when no file is there yet, so
  // a test can look up a key without checking first.
  Json Host() const {
    std::ifstream in(dir + "PGWeb/tef-sim-host.json");
    Json j = Json::object();
    if (in) in >> j;
    return j;
  }

  bool NoLog(const std::string& trecho) const {
    for (const auto& l : log)
      if (l.find(trecho) != std::string::npos) return true;
    return false;
  }
  bool Mostrou(const std::string& trecho) const {
    for (const auto& l : mensagens)
      if (l.find(trecho) != std::string::npos) return true;
    return false;
  }

  // All handlers are set before Inicializar, so that messages and pending transactions raised
  // during start-up are recorded too. They capture the fixture, which must therefore outlive the
  // component.
  std::unique_ptr<TKrvTEFAPI> Criar() {
    auto t = std::make_unique<TKrvTEFAPI>();
    t->QuandoGravarLog = [this](const std::string& l, bool&) { log.push_back(l); };
    t->SetModelo(TKrvTEFAPITipo::tefApiPayGoWeb);
    t->SetDiretorioTrabalho(dir);
    t->SetTratamentoTransacaoPendente(TKrvTEFTratamentoTransacaoPendente::tefpenPerguntar);
    t->ArqLOG = dir + "tef";
    t->DadosAutomacao.NomeSoftwareHouse = "Zevantrix";
    t->DadosAutomacao.NomeAplicacao = "Korvessa Local";
    t->DadosAutomacao.VersaoAplicacao = "1.0";
    t->QuandoFinalizarOperacao = [this](TKrvTEFResp&) { ++finalizadas; };
    t->QuandoExibirMensagem = [this](const std::string& m, TKrvTEFAPITela tela, int ms) {
      mensagens.push_back(std::to_string(static_cast<int>(tela)) + "|" + m);
    };
    t->QuandoPerguntarMenu = [this](const std::string& titulo, const std::vector<std::string>&, int& item) {
      titulosMenu.push_back(titulo);
      item = respostasMenu.empty() ? -1 : respostasMenu.front();
      if (!respostasMenu.empty()) respostasMenu.pop_front();
    };
    t->QuandoPerguntarCampo = [this](const TKrvTEFAPIDefinicaoCampo& d, std::string& r, bool&, bool& cancelado) {
      titulosCampo.push_back(d.TituloPergunta);
      if (respostasCampo.empty() || respostasCampo.front() == "!") {
        cancelado = true;
      } else {
        r = respostasCampo.front();
      }
      if (!respostasCampo.empty()) respostasCampo.pop_front();
    };
    t->QuandoEsperarOperacao = [this](TKrvTEFAPIOperacaoAPI, bool& cancelar) {
      ++esperas;
      if (cancelarAposEsperas >= 0 && esperas >= cancelarAposEsperas) cancelar = true;
    };
    // Ownership moves to the caller, but the object keeps its address, so the raw pointer stays
    // good inside the component's own handler, even for a caller that does not store the result in
    // tef.
    auto* bruto = t.get();
    t->QuandoDetectarTransacaoPendente = [this, bruto](TKrvTEFResp&, const std::string& msg) {
      pendencias.push_back(msg);
      // The decision is read when the pending transaction is reported, so a test can still change
      // decisaoPendente after Iniciar.
      bruto->ResolverTransacaoPendente(decisaoPendente);
    };
    return t;
  }

  void Iniciar() {
    tef = Criar();
    tef->Inicializar();
  }

  bool PagarCredito(double valor, uint8_t parcelas = 0,
                    TKrvTEFModalidadeFinanciamento fin = TKrvTEFModalidadeFinanciamento::tefmfAVista,
                    const std::string& id = "VENDA-1", const std::string& adicionais = {}) {
    return tef->EfetuarPagamento(id, valor, TKrvTEFModalidadePagamento::tefmpCartao,
                                 CartaoBit(TKrvTEFTipoCartao::teftcCredito), fin, parcelas, 0, adicionais);
  }

  std::vector<std::string> ArquivosResposta() const;
};

}  // namespace kv::payment::teste
