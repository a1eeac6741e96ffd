// The add-ons chosen for one sale item while the add-on screen is open, and the rules of the
// product's add-on groups that every change must respect.
//
// Invariants:
// - In a group of selection type 1 no change takes the group's summed quantity above its maximum,
//   and no decrease leaves it between zero and its minimum; dropping an add-on to 0 (or the group
//   to empty) is always allowed. Groups of any other selection type have no limits.
// - Increases below the minimum are allowed so that a group can be filled one unit at a time; the
//   minimum itself is checked by the add-on screen when the choice is confirmed.
// - CalcularTotal counts each group once (its first record) and ignores choices of unknown groups.
// - Ids compare as whole, case-sensitive strings.
#pragma once

#include <QString>
#include <vector>

namespace kv::sale {

struct TAdicionalSelecionado {
  QString PaiIdpk;
  QString PaiGrupoAdicionalIdpk;
  QString ItaIdpk;
  qint32 ItaMetodoSincronizacao = 0;
  double Quantidade = 0;
  double ValorUnitario = 0;
};

struct TGrupoAdicionalInfo {
  QString PraIdpk;
  bool PraObrigatorio = false;
  qint32 PraQuantidadeMinima = 0;
  qint32 PraQuantidadeMaxima = 999;
  int PraTipoSelecao = 1;
  int PraTipoPreco = 1;
  QString PraNome;
};

class TVendaAdicionalController {
 public:
  std::vector<TAdicionalSelecionado>& GetSelecionados() { return FSelecionados; }
  const std::vector<TAdicionalSelecionado>& GetSelecionados() const { return FSelecionados; }
  std::vector<TGrupoAdicionalInfo>& GruposAdicionais() { return FGruposAdicionais; }

  TGrupoAdicionalInfo ObterGrupoInfo(const QString& AGrupoIdpk) const;
  void AdicionarAdicional(const TAdicionalSelecionado& AAdicional);
  void SelecionarUnico(const QString& APaiIdpk, const QString& AGrupoIdpk, double AValorUnitario);
  void RemoverSelecionadoUnico(const QString& APaiIdpk, const QString& AGrupoIdpk);
  void AlternarMultiplo(const QString& APaiIdpk, const QString& AGrupoIdpk, double AValorUnitario,
                        bool ASelecionado);
  bool AlterarQuantidade(const QString& APaiIdpk, const QString& AGrupoIdpk, double AValorUnitario,
                         double ANovaQuantidade);
  // True when every mandatory group has at least one chosen entry; entries are counted, not
  // quantities (an entry at quantity 0 counts).
  bool ValidarGruposObrigatorios(const std::vector<TGrupoAdicionalInfo>& AGrupos) const;
  double CalcularTotal() const;
  void Limpar() { FSelecionados.clear(); }

  double SomarQuantidadeGrupo(const QString& AGrupoIdpk) const;
  double CalcularTotalGrupo(const QString& AGrupoIdpk, int ATipoPreco) const;

 private:
  void RemoverTodosDoAdicional(const QString& APaiIdpk);

  std::vector<TAdicionalSelecionado> FSelecionados;
  std::vector<TGrupoAdicionalInfo> FGruposAdicionais;
};

}  // namespace kv::sale
