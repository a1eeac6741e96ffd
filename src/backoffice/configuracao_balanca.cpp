#include "backoffice/configuracao_balanca.h"

#include <mutex>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>

#include "core/dm.h"
#include "scales/krv_carga_bal.h"
#include "scales/krv_carga_bal_produtos.h"
#include "scales/modulo_balanca.h"

namespace kv::backoffice {

namespace {

bool Inteiro(const std::string& texto, long long& v) {
  bool ok = false;
  v = QString::fromStdString(texto).trimmed().toLongLong(&ok);
  return ok;
}

int InteiroOu(const std::string& texto, int padrao) {
  long long v = 0;
  return Inteiro(texto, v) ? static_cast<int>(v) : padrao;
}

}  // namespace

std::vector<std::string> PortasSeriaisBalanca() {
  std::vector<std::string> r;
  for (int i = 1; i <= 20; ++i) r.push_back("COM" + std::to_string(i));
  std::vector<std::string> usb;
  for (const QString& n : QDir(QStringLiteral("/dev")).entryList(
           {QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, QDir::System | QDir::Files | QDir::AllEntries))
    usb.push_back("/dev/" + n.toStdString());
  std::sort(usb.begin(), usb.end());
  r.insert(r.end(), usb.begin(), usb.end());
  // The demonstration's scale answers on a pseudo-terminal linked where KORVESSA_BALANCA_DEMO says.
  const char* demo = std::getenv("KORVESSA_BALANCA_DEMO");
  if (demo && *demo && QFileInfo::exists(QString::fromLocal8Bit(demo)) && std::find(r.begin(), r.end(), demo) == r.end())
    r.push_back(demo);
  return r;
}

bool AtivarBalancaTeste(const TBalancaTeste& b) {
  auto& dm = kv::scales::DmBalanca();
  dm.KrvBalanca.Desativar();
  if (b.Modelo <= 0) return false;
  dm.KrvBalanca.SetModeloValor(b.Modelo);
  auto& d = dm.KrvBalanca.Device();
  if (b.Handshake < 0 || b.Handshake > 3 || b.Parity < 0 || b.Parity > 4 || b.Stop < 0 || b.Stop > 2)
    throw std::runtime_error("Configuração serial da balança inválida");
  d.HandShake = static_cast<kv::core::TKrvHandShake>(b.Handshake);
  d.Parity = static_cast<kv::core::TKrvSerialParity>(b.Parity);
  d.Stop = static_cast<kv::core::TKrvSerialStop>(b.Stop);
  d.Porta = b.Porta;
  // 8, not 5, when the field is not a number: five data bits drop the top bits of every ASCII digit the
  // scale sends, so the test would never read a weight (the counter's own opening does the same).
  d.Data = InteiroOu(b.DataBits, 8);
  d.Baud = InteiroOu(b.Baud, 110);
  dm.KrvBalanca.Ativar();
  return true;
}

void DesativarBalancaTeste() { kv::scales::DmBalanca().KrvBalanca.Desativar(); }

bool BalancaTesteAberta() { return kv::scales::DmBalanca().KrvBalanca.Ativo(); }

std::pair<double, QString> LerPesoTeste() {
  auto& dm = kv::scales::DmBalanca();
  dm.LerPesoBalancaCheckout();
  std::pair<double, QString> r{dm.PesoLido(), dm.RespostaBalanca()};
  dm.SetPesoLido(0);
  dm.SetRespostaBalanca(QString());
  return r;
}

std::vector<std::string> GerarArquivoBalanca(const std::string& empresaIdpk, const TGeracaoCargaBalanca& g) {
  // The scale module's writer, one load at a time (a second tap runs on another worker).
  static std::mutex trava;
  std::lock_guard<std::mutex> vez(trava);
  kv::scales::TKrvCargaBal& carga = kv::scales::DmBalanca().KrvBalancaCarga;
  carga.Modelo = static_cast<kv::scales::TKrvCargaBalModelo>(g.Modelo);
  long long empresa = 0;
  if (!Inteiro(empresaIdpk, empresa)) empresa = 0;  // names no company: nothing to load
  kv::scales::TOpcoesSetorCargaBal setor;
  setor.PorCategoria = g.PorCategoria;
  setor.CodigoSetorGeral = g.SetorGeral;
  // The one filler of the load: a code or shelf life the files cannot hold refuses the load.
  if (kv::scales::PreencherProdutosCargaBal(kv::core::DM().conexaoLeitura, empresa, setor, carga) == 0)
    throw ESemProdutosBalanca();
  carga.GerarArquivos(g.Pasta);
  return carga.ArquivosGerados();
}

}  // namespace kv::backoffice
