#include "backoffice/configuracao_balanca.h"

#include <QDir>
#include <algorithm>

#include "core/db/query.h"
#include "core/dm.h"
#include "scales/krv_carga_bal.h"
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
  d.Data = InteiroOu(b.DataBits, 5);
  d.Baud = InteiroOu(b.Baud, 110);
  dm.KrvBalanca.Ativar();
  return true;
}

void DesativarBalancaTeste() { kv::scales::DmBalanca().KrvBalanca.Desativar(); }

std::pair<double, QString> LerPesoTeste() {
  auto& dm = kv::scales::DmBalanca();
  dm.LerPesoBalancaCheckout();
  std::pair<double, QString> r{dm.PesoLido(), dm.RespostaBalanca()};
  dm.SetPesoLido(0);
  dm.SetRespostaBalanca(QString());
  return r;
}

std::vector<std::string> GerarArquivoBalanca(const std::string& empresaIdpk, const TGeracaoCargaBalanca& g) {
  kv::scales::TKrvCargaBal carga;
  carga.Modelo = static_cast<kv::scales::TKrvCargaBalModelo>(g.Modelo);
  carga.Produtos.Clear();
  db::Query q(kv::core::DM().conexaoLeitura);
  q.SetSQL(
      "select pro_codigo_interno, pro_descricao, pro_preco_venda, pro_balanca_validade, pro_balanca_validade_dias, "
      "pru_sigla, prc_idpk, prc_descricao from produto left outer join produto_unidade on pru_idpk = "
      "pro_produto_unidade_idpk left outer join produto_categoria on prc_idpk = pro_produto_categoria_idpk where "
      "(pro_usa_balanca = 1) and (pro_empresa_idpk = :empresa)");
  long long empresa = 0;
  if (Inteiro(empresaIdpk, empresa))
    q.ParamByName("empresa").SetValue(empresa);
  else
    q.ParamByName("empresa").SetValue(db::Value());
  q.Open();
  if (q.Eof()) throw ESemProdutosBalanca();
  const int setorGeral = InteiroOu(g.SetorGeral, 1);
  for (q.First(); !q.Eof(); q.Next()) {
    auto& item = carga.Produtos.New();
    item.ModeloEtiqueta = 1;
    item.Tipo = q.FieldByName("pru_sigla").AsString() == "UN" ? kv::scales::tpvUnidade : kv::scales::tpvPeso;
    long long codigo = 0;
    if (!Inteiro(q.FieldByName("pro_codigo_interno").AsString(), codigo))
      throw std::runtime_error("O produto \"" + q.FieldByName("pro_descricao").AsString() +
                               "\" não tem um código interno numérico.");
    item.Codigo = static_cast<int32_t>(codigo);
    item.Descricao = q.FieldByName("pro_descricao").AsString();
    item.ValorVenda = kv::scales::CargaBalCurrency(q.FieldByName("pro_preco_venda").AsFloat());
    const int dias = q.FieldByName("pro_balanca_validade_dias").AsInteger();
    if (q.FieldByName("pro_balanca_validade").AsInteger() == 1 && dias > 0) item.Validade = static_cast<int16_t>(dias);
    long long categoria = 0;
    if (g.PorCategoria && !q.FieldByName("prc_idpk").IsNull() &&
        Inteiro(q.FieldByName("prc_idpk").AsString(), categoria)) {
      item.Setor.Codigo = static_cast<int32_t>(categoria);
      item.Setor.Descricao = q.FieldByName("prc_descricao").AsString();
    } else {
      item.Setor.Codigo = setorGeral;
      item.Setor.Descricao = "GERAL";
    }
  }
  carga.GerarArquivos(g.Pasta);
  return carga.ArquivosGerados();
}

}  // namespace kv::backoffice
