// tef-dev: the TEF client from a terminal, until the settings screen has its TEF panel.
//   tef-dev admin          the payment library's administrative menu
//   tef-dev teste          the communication test
//   tef-dev pagar VALOR    a card payment of VALOR reais ("12,34"), confirmed when approved
// The library is the one the program loads ("PathPGWebLib_x64", else PGWebLib.so); menus and fields
// are asked on the terminal; the responses live in the data folder's "tef" as the program's do.
// Exits 0 when the operation ended approved, 1 when not, 2 on a usage or start error.
#include <cstdio>
#include <iostream>
#include <string>

#include "core/data_folder.h"
#include "core/formato_br.h"
#include "payment/krv_tef_api.h"

using namespace kv::payment;

namespace {

std::string Linha() {
  std::string l;
  std::getline(std::cin, l);
  return l;
}

int Uso() {
  std::cerr << "uso: tef-dev admin | teste | pagar VALOR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Uso();
  const std::string cmd = argv[1];
  double valor = 0;
  if (cmd == "pagar" && (argc < 3 || !kv::core::TryStrToFloatBR(argv[2], valor))) return Uso();
  if (cmd != "pagar" && cmd != "admin" && cmd != "teste") return Uso();

  TKrvTEFAPI tef;
  tef.SetModelo(TKrvTEFAPITipo::tefApiPayGoWeb);
  tef.ArqLOG = kv::core::DataFolder() + "/tef/tef";
  tef.SetTratamentoTransacaoPendente(TKrvTEFTratamentoTransacaoPendente::tefpenPerguntar);
  tef.DadosAutomacao.NomeSoftwareHouse = "Zevantrix";
  tef.DadosAutomacao.NomeAplicacao = "Korvessa Local";
  tef.DadosAutomacao.VersaoAplicacao = "1.0";
  tef.QuandoFinalizarOperacao = [](TKrvTEFResp& r) {
    std::cout << (r.Sucesso ? "APROVADA" : "NAO APROVADA") << ": " << r.TextoEspecialOperador << "\n";
    if (!r.NSU.empty()) std::cout << "Rede: " << r.Rede << "  NSU: " << r.NSU << "\n";
    for (const auto& l : r.ImagemComprovante1aVia) std::cout << "  " << l << "\n";
  };
  tef.QuandoExibirMensagem = [](const std::string& m, TKrvTEFAPITela, int) {
    if (!m.empty()) std::cout << "> " << m << "\n";
  };
  tef.QuandoPerguntarMenu = [](const std::string& titulo, const std::vector<std::string>& opcoes, int& item) {
    std::cout << titulo << "\n";
    for (std::size_t i = 0; i < opcoes.size(); ++i) std::cout << "  [" << i << "] " << opcoes[i] << "\n";
    std::cout << "opção (vazio cancela): " << std::flush;
    int n = -1;
    item = kv::core::TryStrToInt(Linha(), n) ? n : -1;
  };
  tef.QuandoPerguntarCampo = [](const TKrvTEFAPIDefinicaoCampo& d, std::string& r, bool&, bool& cancelado) {
    std::cout << d.TituloPergunta << (d.MascaraDeCaptura.empty() ? "" : " (" + d.MascaraDeCaptura + ")")
              << " (vazio cancela): " << std::flush;
    r = Linha();
    cancelado = r.empty();
  };
  tef.QuandoDetectarTransacaoPendente = [&tef](TKrvTEFResp&, const std::string& msg) {
    std::cout << msg << "\nConfirmar? (s/N): " << std::flush;
    const std::string r = Linha();
    tef.ResolverTransacaoPendente(r == "s" || r == "S" ? TKrvTEFStatusTransacao::tefstsSucessoManual
                                                       : TKrvTEFStatusTransacao::tefstsErroDiverso);
  };
  try {
    tef.Inicializar();
    bool ok = false;
    if (cmd == "admin")
      ok = tef.EfetuarAdministrativa(TKrvTEFOperacao::tefopAdministrativo);
    else if (cmd == "teste")
      ok = tef.EfetuarAdministrativa(TKrvTEFOperacao::tefopTesteComunicacao);
    else
      ok = tef.EfetuarPagamento("TEFDEV" + kv::core::FormatDateTimeBR("yyyymmddhhnnss", QDateTime::currentDateTime()),
                                valor, TKrvTEFModalidadePagamento::tefmpCartao, CartaoBit(TKrvTEFTipoCartao::teftcCredito),
                                TKrvTEFModalidadeFinanciamento::tefmfAVista);
    // Not recorded anywhere: a payment from here leaves nothing for the program to settle.
    for (int i = 0; i < tef.RespostasTEF().Count(); ++i) {
      MarcarRespostaRegistrada(tef.RespostasTEF().GetItem(i));
      tef.RespostasTEF().GravarRespostaTEF(tef.RespostasTEF().GetItem(i), false);
    }
    tef.DesInicializar();
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
}
