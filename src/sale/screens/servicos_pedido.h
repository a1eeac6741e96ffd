// What the order screens (the split screen, the sale screen's order commands and the open-orders
// list) need of the synchronisation, installed by the program's composition. Unset hooks do
// nothing: the server then counts as unreachable and nothing is sent or received.
//
// Invariant: EnviarVenda and BuscarAlteracoesPedidos block and run on worker threads only;
// ServidorOnline may be asked on any thread, never on the main one (it waits on the network).
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace kv::sale {

struct TServicosPedido {
  // The automatic synchronisation may start cycles (false while an order is split or undone).
  std::function<void(bool permitir)> PermitirSincronizacaoAutomatica;
  // The server answers.
  std::function<bool()> ServidorOnline;
  // Uploads the sale or order `venda`, leaving `aberta` (the sale on screen) alone.
  std::function<void(const QString& venda, const QString& aberta)> EnviarVenda;
  // Receives the sales and orders changed on the server since `desde`; true when any arrived.
  std::function<bool(const QDateTime& desde)> BuscarAlteracoesPedidos;
  // The mark of the last synchronisation (where the open-orders list starts asking).
  std::function<QDateTime()> DataSincronizacao;
};

TServicosPedido& ServicosPedido();

}  // namespace kv::sale
