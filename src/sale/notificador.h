// How the sale domain speaks to the operator without knowing any screen: toasts with a kind
// ("aviso", "erro", "info", "sucesso"), a position and a duration, and the exception log.
//
// Invariants: the domain never shows anything itself; a domain object without a notifier is silent.
#pragma once

#include <QString>
#include <exception>

namespace kv::sale {

class INotificador {
 public:
  virtual ~INotificador() = default;
  // A toast; `segundos` is how long it stays.
  virtual void ExibirMensagemAviso(const QString& texto, const QString& tipo, const QString& posicao,
                                   int segundos) = 0;
  // Records a caught exception with the operation's tag and the unit's name.
  virtual void RegistrarExcecao(const std::exception& e, const QString& funcao, const QString& unidade) = 0;
  // The same with the document the operation worked on, as JSON text, stored as the error's object.
  // A notifier that keeps no object records the exception alone.
  virtual void RegistrarExcecaoComObjeto(const std::exception& e, const QString& funcao, const QString& unidade,
                                         const std::string& /*objetoJson*/) {
    RegistrarExcecao(e, funcao, unidade);
  }
};

// Says nothing; the default of objects made without a notifier.
class NotificadorMudo : public INotificador {
 public:
  void ExibirMensagemAviso(const QString&, const QString&, const QString&, int) override {}
  void RegistrarExcecao(const std::exception&, const QString&, const QString&) override {}
};

NotificadorMudo& NotificadorNulo();

}  // namespace kv::sale
