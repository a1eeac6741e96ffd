#include "scales/modulo_balanca.h"

#include <cmath>

#include "core/formato_br.h"

namespace kv::scales {

int InteiroOuPadrao(const std::string& texto, int fallback) {
  int v = 0;
  return kv::core::TryStrToInt(texto, v) ? v : fallback;
}

TDmBalanca::TDmBalanca() {
  KrvBalanca.SetPorta("COM1");
  KrvBalanca.OnLePeso = [this](double peso, const std::string& resposta) { KrvBalancaLePeso(peso, resposta); };
}

TDmBalanca& DmBalanca() {
  static TDmBalanca dm;
  return dm;
}

void TDmBalanca::AtivarBalancaCheckout() {
  KrvBalanca.Desativar();
  FBalancaAtivada = false;
  const int modelo = InteiroOuPadrao(Parametro("modelo_balanca_ckt"), 0);
  if (modelo <= 0) return;
  try {
    KrvBalanca.SetModeloValor(modelo);
    TKrvDevice& d = KrvBalanca.Device();
    const int hs = InteiroOuPadrao(Parametro("handshaking_balanca_ckt"), 0);
    const int par = InteiroOuPadrao(Parametro("parity_balanca_ckt"), 0);
    const int stop = InteiroOuPadrao(Parametro("stopbits_balanca_ckt"), 0);
    // A number outside these lists names no serial setting: cast into one it would open the port with a
    // framing nobody chose, every weight read garbled or never, while the scale showed as active.
    if (hs < 0 || hs > 3 || par < 0 || par > 4 || stop < 0 || stop > 2)
      throw std::runtime_error("Configuração serial da balança inválida");
    d.HandShake = static_cast<TKrvHandShake>(hs);
    d.Parity = static_cast<TKrvSerialParity>(par);
    d.Stop = static_cast<TKrvSerialStop>(stop);
    d.Porta = Parametro("porta_balanca_ckt");
    // 8, not 5, when the setting is not a number: five data bits drop the top bits of every ASCII digit
    // the scale sends, so no weight would ever read.
    d.Data = InteiroOuPadrao(Parametro("databits_balanca_ckt"), 8);
    d.Baud = InteiroOuPadrao(Parametro("baudrate_balanca_ckt"), 9600);
    KrvBalanca.Ativar();
    FBalancaAtivada = true;
  } catch (const std::exception& e) {
    Log(e.what(), "AtivarBalancaCheckout");
    if (MostrarAviso)
      MostrarAviso(QStringLiteral("Não foi possível ativar a balança de checkout.\r\nFavor verificar as configurações da balança."),
                   QStringLiteral("aviso"), QStringLiteral("TopCentro"), 5);
  }
}

void TDmBalanca::LerPesoBalancaCheckout() {
  int timeout = 2000;
  try {
    timeout = InteiroOuPadrao(Parametro("timeout_balanca_ckt"), 3) * 1000;
  } catch (...) {
    timeout = 2000;
  }
  try {
    KrvBalanca.LePeso(timeout);
  } catch (const std::exception& e) {
    Log(e.what(), "LerPesoBalancaCheckout");
    if (MostrarAviso)
      MostrarAviso(QStringLiteral("Não foi possível ler o peso!\r\n\r\n") + QString::fromUtf8(e.what()), QStringLiteral("erro"),
                   QStringLiteral("TopCentro"), 5);
  }
  // Mends: left open on a port that vanished (adapter pulled out, terminal closed), the scale never
  // weighs again until the company is loaded again; closed, the next weighing opens it afresh.
  if (KrvBalanca.Ativo() && !KrvBalanca.Device().PortaPresente()) {
    Log("A porta " + KrvBalanca.Porta() + " da balança não existe mais", "LerPesoBalancaCheckout");
    Fechar();
  }
}

void TDmBalanca::KrvBalancaLePeso(double peso, const std::string& resposta) {
  FPesoLido = std::round(peso * 1000) / 1000;
  FRespostaBalanca = FormatarRespostaBalanca(resposta);
  if (peso > 0) {
    FRespostaBalanca = QStringLiteral("Peso Estável");
    return;
  }
  switch (static_cast<int>(KrvBalanca.UltimoPesoLido())) {
    case -10: FRespostaBalanca = QStringLiteral("Sobrepeso!"); break;
    case -2: FRespostaBalanca = QStringLiteral("Peso Negativo!"); break;
    case -1: FRespostaBalanca = QStringLiteral("Peso Instavel!\r\nTente nova leitura!"); break;
    case 0: FRespostaBalanca = QStringLiteral("TimeOut!\r\nColoque o produto sobre a Balança!"); break;
    default: break;
  }
  FPesoLido = 0;
}

bool TDmBalanca::LerPesoParaVenda(double& peso, QString& resposta) {
  if (!FBalancaAtivada) AtivarBalancaCheckout();
  if (!FBalancaAtivada) return false;
  LerPesoBalancaCheckout();
  peso = FPesoLido;
  resposta = FRespostaBalanca;
  FPesoLido = 0;
  FRespostaBalanca.clear();
  return true;
}

void TDmBalanca::Fechar() {
  try {
    KrvBalanca.Desativar();
  } catch (...) {
  }
  FBalancaAtivada = false;
}

std::vector<std::string> TDmBalanca::BalancasCheckout() { return NomesModelosCheckout(); }

std::vector<std::string> TDmBalanca::BalancasRetaguarda() {
  return {"Filizola", "Toledo", "Urano", "UranoS", "ToledoMGV5", "ToledoMGV6", "ToledoMGV7",
          "UranoURF32", "Ramuza", "ToledoMGV5Ver1", "TriunfoRdc429"};
}

QString TDmBalanca::FormatarRespostaBalanca(const std::string& resposta) {
  QString r;
  for (unsigned char c : resposta) {
    if (c >= 32 && c <= 126 && c != 34 && c != 39 && c != 96)
      r += QChar(c) + QLatin1Char(' ');
    else
      r += QLatin1Char('#') + QString::number(c) + QLatin1Char(' ');
  }
  return r;
}

}  // namespace kv::scales
