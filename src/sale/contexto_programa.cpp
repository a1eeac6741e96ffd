#include "sale/contexto_programa.h"

#include "core/dm.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"

namespace kv::sale {

void NotificadorPrograma::ExibirMensagemAviso(const QString& texto, const QString& tipo, const QString& posicao,
                                              int segundos) {
  if (MostrarAviso) MostrarAviso(texto, tipo, posicao, segundos);
}

void NotificadorPrograma::RegistrarExcecao(const std::exception& e, const QString& funcao, const QString& unidade) {
  kv::core::DM().RegistrarExcecao(e, funcao.toStdString(), unidade.toStdString());
}

NotificadorPrograma& NotificadorDoPrograma() {
  static NotificadorPrograma n;
  return n;
}

ContextoVenda& ContextoPrograma() {
  static ContextoVenda ctx = [] {
    auto& dm = kv::core::DM();
    ContextoVenda c(dm.conexaoLeitura, dm.conexaoEscrita, dm.transacaoEscrita);
    c.Notificador = &NotificadorDoPrograma();
    return c;
  }();
  return ctx;
}

TCaixa& CaixaDoPrograma() {
  static TCaixa caixa(ContextoPrograma());
  return caixa;
}

TVenda& VendaDoPrograma() {
  static TVenda venda(ContextoPrograma(), &CaixaDoPrograma());
  return venda;
}

}  // namespace kv::sale
