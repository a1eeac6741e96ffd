#include "fiscal/nfce/cancelamento_venda.h"

#include <QString>

#include <stdexcept>

#include "core/dm.h"
#include "core/mensagens_erro.h"
#include "fiscal/nfce/nfce_situacao.h"
#include "sale/estoque_venda.h"

namespace kv::nfce {

void DevolverEstoqueVenda(kv::db::Query& q, const kv::db::Value& venda) {
  q.SetSQL(kv::sale::kSqlDevolverEstoqueVenda);
  q.ParamByName("venda").SetValue(venda);
  q.ExecSQL();
}

const char* const kVendaComDevolucao =
    "Não é possível cancelar uma venda com devolução!\r\n\r\nOs itens devolvidos já foram reembolsados ao cliente.";

bool VendaComDevolucao(const std::string& vendaIdpk) {
  bool ok = false;
  const long long id = QString::fromStdString(vendaIdpk).trimmed().toLongLong(&ok);
  if (!ok) return false;
  auto& dm = kv::core::DM();
  auto q = kv::core::CriarQuery(&dm.conexaoLeitura, nullptr, "");
  q->SetSQL("select count(*) from devolucao where dev_venda_idpk = :venda and dev_excluido <> 'S'");
  q->ParamByName("venda").SetValue(kv::db::Value(id));
  q->Open();
  return q->Fields(0).AsLargeInt() > 0;
}

TAvisoJustificativa ValidarJustificativa(const std::string& justificativa) {
  // Counted as typed, blanks included, the same count the edit's border shows.
  const QString texto = QString::fromStdString(justificativa);
  if (texto.isEmpty()) return {"Para cancelar uma NFC-e é necessário informar uma justificativa!", "aviso", 5};
  if (texto.size() <= 14) return {"A justificativa deve ter mais de 15 caracteres!", "erro", 3};
  return {};
}

TResultadoCancelamento CancelarVendaComNfce(kv::fiscal::TKrvNFe& componente, const std::string& nfceIdpk,
                                            const std::string& vendaIdpk, bool bonificacao,
                                            const std::string& justificativa, bool controlarCaixa,
                                            const TEstornoCaixa& estornar) {
  TResultadoCancelamento r;
  if (!vendaIdpk.empty() && VendaComDevolucao(vendaIdpk)) {
    r.erro = kVendaComDevolucao;
    return r;
  }
  // The event is written without the blanks at the text's ends: one that is 14 characters or fewer without them would
  // be refused by the event's schema with the validator's English text.
  if (QString::fromStdString(justificativa).trimmed().size() <= 14) {
    r.erro = "Ocorreu a seguinte falha ao cancelar o cupom eletrônico:\r\n"
             "Motivo: A justificativa deve ter mais de 15 caracteres, sem contar os espaços no início e no fim!";
    return r;
  }
  const Json res = CancelarNfce(componente, nfceIdpk, justificativa, true);
  if (res.value("status", "") != "sucesso") {
    r.erro = "Ocorreu a seguinte falha ao cancelar o cupom eletrônico:\r\n";
    const std::string codigo = res.value("codigo", "");
    if (!codigo.empty()) r.erro += "Código: " + codigo + "\r\n";
    r.erro += "Motivo: " + res.value("motivo", "");
    return r;
  }
  r.sucesso = true;
  // The bonus flag goes along also with an NFC-e: a bonus sale has no payment lines, so reversing it
  // with the sale posting would post nothing and leave the cancelled bonus counted in the register.
  if (controlarCaixa && !vendaIdpk.empty() && estornar) {
    try {
      estornar(vendaIdpk, bonificacao);
    } catch (const std::exception& e) {
      throw EEstornoCaixa(kv::core::CausaTecnica(e));
    }
  }
  return r;
}

void CancelarVendaSemNfce(const std::string& vendaIdpk, bool bonificacao, bool controlarCaixa,
                          const TEstornoCaixa& estornar) {
  if (VendaComDevolucao(vendaIdpk)) throw std::runtime_error(kVendaComDevolucao);
  auto& dm = kv::core::DM();
  // The status and the cash reversal commit together: a stop or a failed posting between two commits
  // left the sale cancelled with its money still counted in the drawer, and nothing to retry from.
  dm.ExecInTransaction(
      dm.transacaoEscrita,
      [&] {
        bool ok = false;
        const long long id = QString::fromStdString(vendaIdpk).toLongLong(&ok);
        const kv::db::Value venda = ok ? kv::db::Value(id) : kv::db::Value(vendaIdpk);
        auto q = kv::core::CriarQuery(&dm.conexaoEscrita, &dm.transacaoEscrita, "");
        DevolverEstoqueVenda(*q, venda);
        q->SetSQL("update venda set ven_status = 'Cancelada', sincronizacao = 1 where ven_idpk = :venda");
        q->ParamByName("venda").SetValue(venda);
        q->ExecSQL();
        if (controlarCaixa && estornar) estornar(vendaIdpk, bonificacao);
      },
      true);
}

}  // namespace kv::nfce
