/*
 * Makes, polls and removes an instant PIX charge through IServicoPix and keeps the sale's line
 * linked to it. PixIdpk ties the calls together: InserirCobrancaPix sets it, and the query and the
 * cancel return at once while it is blank. A missing answer or a refusal comes back as a value,
 * while an incomplete answer to a new charge is thrown. TServicoPixSinc adapts the synchroniser to
 * that interface.
 */
#include "payment/cobranca_pix.h"

#include "core/resource_json.h"
#include "payment/cobranca_registros.h"
#include "sync/sincronizacao_cobrancas.h"

namespace kv::payment {

namespace {

constexpr const char* kUnidadeCobrancaPix = "frame.pix.cobranca";
constexpr const char* kTelaPix = "FrmPixCobranca";

// Holds the synchroniser by reference, so that object must outlive this one. It keeps the function
// that gives the company, not its value, so a company opened later is used from the next call on.
class TServicoPixSinc : public IServicoPix {
 public:
  TServicoPixSinc(sync::TFinanceiroMovimentoPix& pix, std::function<std::string()> empresa)
      : pix_(pix), empresa_(std::move(empresa)) {}
  std::optional<Json> PostPixInstantaneo(const Json& pedido) override {
    Empresa();
    return pix_.PostPixInstantaneo(pedido);
  }
  std::optional<Json> GetPixInstantaneo(const std::string& id) override {
    Empresa();
    return pix_.GetPixInstantaneo(id);
  }
  std::optional<Json> DeletePixInstantaneo(const std::string& id) override {
    Empresa();
    return pix_.DeletePixInstantaneo(id);
  }

 private:
  // Without a function, the synchroniser keeps the company it already has.
  void Empresa() {
    if (empresa_) pix_.SetEmpresaIdpk(empresa_());
  }
  sync::TFinanceiroMovimentoPix& pix_;
  std::function<std::string()> empresa_;
};

QString Texto(const Json* j, const std::string& caminho) { return QString::fromStdString(core::PegarJsonTexto(j, caminho)); }

}  // namespace

std::unique_ptr<IServicoPix> ServicoPixSincronizacao(sync::TFinanceiroMovimentoPix& pix,
                                                     std::function<std::string()> empresaAberta) {
  return std::make_unique<TServicoPixSinc>(pix, std::move(empresaAberta));
}

QString TCobrancaPix::MensagemRecusa(const Json& resposta, const QString& padrao) {
  QString m = Texto(&resposta, "personalizado.list[0].message").trimmed();
  if (m.isEmpty()) m = Texto(&resposta, "mensagem").trimmed();
  return m.isEmpty() ? padrao : m;
}

Json TCobrancaPix::MontarJsonCobrancaPix() const {
  Json j = Json::object();
  j["fmp_descricao"] = Campos.DescricaoCobranca.toStdString();
  j["fmp_valor"] = Campos.ValorCobranca;
  // A sale sends its origin code without an id. An origin that is neither of the two sends no
  // origin key at all.
  if (Campos.Origem == kOrigemVenda) {
    j["fmp_origem"] = 1;
  } else if (Campos.Origem == kOrigemContaReceber) {
    j["fmp_origem"] = 5;
    j["fmp_origem_id"] = Campos.OrigemIdpk.toStdString();
  }
  return j;
}

TCobrancaPixGerada TCobrancaPix::InserirCobrancaPix() {
  TCobrancaPixGerada g;
  const std::optional<Json> r = servico_.PostPixInstantaneo(MontarJsonCobrancaPix());
  // Estado still has its initial SemResposta here, and also at the return below for a record whose
  // own status is not "sucesso".
  if (!r || !r->is_object()) return g;
  if (core::PegarJsonTexto(*r, "status") != "sucesso") {
    g.Estado = TCobrancaPixGerada::Situacao::Recusada;
    g.Mensagem = MensagemRecusa(*r, QStringLiteral("Não foi possível gerar a cobrança PIX!"));
    return g;
  }
  try {
    const Json* reg = core::BuscarJson(&*r, "registros[0]");
    if (!reg || !reg->is_object()) throw ECobranca("Retorno Ziridov sem dados da cobranca PIX.");
    if (core::PegarJsonTexto(reg, "status") != "sucesso") return g;
    const QString id = Texto(reg, "fmp_idpk").trimmed();
    if (id.isEmpty()) throw ECobranca("Retorno Ziridov sem fmp_idpk da cobranca PIX.");
    // The id is kept and the line linked before anything else of the answer is read: the charge exists on
    // the server now, and only its id lets the cancel remove it.
    PixIdpk = id;
    VincularCobrancaPix(ctx_, Campos, PixIdpk);
    const QString hash = Texto(reg, "fmp_hash").trimmed();
    // Fault mended: a charge without its code cannot be paid, yet it would be shown as waiting for payment
    // with a blank QR code; it is refused here and the cancel removes it.
    if (hash.isEmpty()) throw ECobranca("Retorno Ziridov sem o código copia e cola da cobrança PIX.");
    g.Estado = TCobrancaPixGerada::Situacao::Gerada;
    g.Hash = hash;
    return g;
  } catch (const std::exception& e) {
    // The whole answer is logged before the exception goes on. PixIdpk may already be set by then,
    // so the caller can still cancel the charge.
    ctx_.Registrar(e, "ProcessaCobrancaPixGerada", kTelaPix, r->dump(2));
    throw;
  }
}

TConsultaPix TCobrancaPix::ConsultarCobrancaPix() {
  TConsultaPix c;
  if (PixIdpk.trimmed().isEmpty()) return c;
  std::optional<Json> r;
  // A failed call is logged and thrown, unlike a missing answer, which returns with Respondeu
  // false.
  try {
    r = servico_.GetPixInstantaneo(PixIdpk.trimmed().toStdString());
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ProcessaRecebimentoPix", kTelaPix);
    throw;
  }
  if (!r || !r->is_object()) return c;
  c.Respondeu = true;
  // A refusal leaves Status and Hash empty with Respondeu true, which is how a caller tells it
  // from silence.
  if (core::PegarJsonTexto(*r, "status") == "sucesso") {
    const Json* reg = core::BuscarJson(&*r, "registros[0]");
    c.Status = Texto(reg, "fmp_status");
    c.Hash = Texto(reg, "fmp_hash");
  }
  // Paga comes from the recording, not from Status: a caller must go by Paga even when Status
  // reads "Liquidado".
  c.Paga = ProcessaRecebimentoPix(ctx_, Campos, PixIdpk, *r);
  return c;
}

TRemocaoPix TCobrancaPix::CancelarCobrancaPix(QString* mensagem) {
  // With no id there is no charge to remove, so this counts as done.
  if (PixIdpk.trimmed().isEmpty()) return TRemocaoPix::Removida;
  const std::optional<Json> r = servico_.DeletePixInstantaneo(PixIdpk.trimmed().toStdString());
  if (!r || !r->is_object()) return TRemocaoPix::SemResposta;
  if (core::PegarJsonTexto(*r, "status") != "sucesso") {
    if (mensagem) *mensagem = MensagemRecusa(*r, QStringLiteral("O servidor recusou o cancelamento da cobrança PIX."));
    return TRemocaoPix::Recusada;
  }
  // The server has already removed the charge, so a failed unlinking is only logged and the result
  // is still Removida; the line may then keep the old link.
  try {
    DesvincularCobrancaPix(ctx_, Campos, PixIdpk);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ProcessaCobrancaPixCancelada", kUnidadeCobrancaPix);
  }
  Campos.CobrancaPaga = false;
  return TRemocaoPix::Removida;
}

}  // namespace kv::payment
