// n0(t) without a gcd of degree t where the structure of t allows it
// (docs/agreeing-sizes.md, "Deciding n0 without a gcd of degree t").
//
// t is factored by FLINT, and the order of 2 modulo each prime comes from
// FLINT's finite fields; the order modulo a prime power follows by lifting
// (2^E = 1 mod p^c fails at most once per exponent). The polynomials of
// Lemma F and the gcd of degree t are NTL's GF2X (over gf2x).
#include "agreement/agreement_roots.hpp"

#include <NTL/GF2X.h>
#include <flint/fq_nmod.h>
#include <flint/ulong_extras.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agreement/cyclic_ring.hpp"
#include "agreement/gf2x_values.hpp"
#include "agreement/size_split.hpp"
#include "agreement/stop_check.hpp"
#include "room_for_values.hpp"

namespace tessarilkex::roots {
namespace {

using u64 = std::uint64_t;

// Composite moduli whose group <2> has at most this many elements are
// searched for a relation element by element.
constexpr u64 kLargestEnumeratedOrder = u64{1} << 14;

// FLINT, like NTL and GMP, ends the process when an allocation fails. Its
// factoring and orders of 64-bit numbers work in small blocks and its
// per-thread prime tables (tens of KiB), so room for this much is asked of
// the allocator before each use.
constexpr std::uint64_t kFlintWorkingBytes = std::uint64_t{1} << 20;

// The multiplicative order of 2 modulo the odd prime p, by FLINT (which
// factors p - 1 for it).
u64 orderOfTwoModPrime(u64 p) {
  nmod_poly_t modulus;
  nmod_poly_init(modulus, p);
  nmod_poly_set_coeff_ui(modulus, 1, 1);  // x: GF(p) as GF(p)[x]/(x)
  fq_nmod_ctx_t field;
  fq_nmod_ctx_init_modulus(field, modulus, "x");
  fq_nmod_t two;
  fq_nmod_init(two, field);
  fq_nmod_set_ui(two, 2, field);
  fmpz_t order;
  fmpz_init(order);
  fq_nmod_multiplicative_order(order, two, field);
  const u64 result = fmpz_get_ui(order);
  fmpz_clear(order);
  fq_nmod_clear(two, field);
  fq_nmod_ctx_clear(field);
  nmod_poly_clear(modulus);
  return result;
}

u64 lcm(u64 a, u64 b) {
  return a / std::gcd(a, b) * b;
}

// 2^e mod n, n odd, e any 64-bit count.
u64 twoToThe(u64 e, u64 n) {
  // n_powmod2 takes a signed exponent: 2^e = (2^(e/2))^2 2^(e%2).
  const u64 half = n_powmod2(2, static_cast<slong>(e / 2), n);
  const u64 square = n_mulmod2_preinv(half, half, n, n_preinvert_limb(n));
  return e % 2 == 0 ? square : n_mulmod2_preinv(square, 2 % n, n, n_preinvert_limb(n));
}

// P(y^a) = 1 + y^a + y^(2a).
NTL::GF2X trinomialAt(long a) {
  NTL::GF2X f;
  NTL::SetCoeff(f, 0);
  NTL::SetCoeff(f, a);
  NTL::SetCoeff(f, 2 * a);
  return f;
}

// A relation of Lemma F: r = e s 2^j (mod t) for some j, with s, r odd,
// coprime to t and to each other.
struct Relation {
  u64 s, r;
  int sign;
};

// The roots y of y^t - 1 with P(y^s)^t = 1 (s = the relation's s), whose
// s-th powers are the good roots (y -> y^s permutes the t-th roots of unity):
// a polynomial of degree n0(t); nothing when the relation's K vanishes.
std::optional<NTL::GF2X> rootsByRelation(u64 t, const Relation& relation) {
  const long s = static_cast<long>(relation.s), r = static_cast<long>(relation.r);
  const NTL::GF2X ps = trinomialAt(s);
  const NTL::GF2X left = NTL::power(ps, r), right = NTL::power(trinomialAt(r), s);
  NTL::GF2X k;
  if (relation.sign > 0) {
    k = left + right;
  } else {
    k = left * right;
    NTL::SetCoeff(k, 2 * r * s, NTL::coeff(k, 2 * r * s) + 1);
  }
  if (NTL::IsZero(k)) return std::nullopt;
  // h = gcd(K, y^t - 1): the roots y of K with y^t = 1.
  const NTL::GF2XModulus kModulus(k);
  NTL::GF2X yToTheT = NTL::PowerXMod(static_cast<long>(t), kModulus);
  NTL::add(yToTheT, yToTheT, 1);
  const NTL::GF2X h = NTL::GCD(k, yToTheT);
  // Those with P(y^s)^t = 1.
  const NTL::GF2XModulus hModulus(h);
  NTL::GF2X power = NTL::PowerMod(ps % hModulus, static_cast<long>(t), hModulus);
  NTL::add(power, power, 1);
  return NTL::GCD(h, power);
}

// Membership in <2> modulo t = q_1 ... q_k (powers of distinct odd primes),
// from the structure of the units: each (Z/q_i)* is cyclic, so x lies in
// <2> modulo q_i iff x^(E_i) = 1 there, E_i the order of 2; and x = 2^(j_i)
// modulo every q_i comes from one j iff the j_i agree modulo every common
// prime power l^c of the E_i. That is tested against one component with the
// most factors l: the l^c-th parts of x and of 2 there give j mod l^c by a
// table, which the other component must match.
class PowersOfTwo {
 public:
  struct Component {
    u64 q, order;
  };

  // Nothing when a table would exceed kLargestTable entries.
  static std::optional<PowersOfTwo> of(const std::vector<Component>& components) {
    room::checkRoomForBytes(kFlintWorkingBytes);
    PowersOfTwo group;
    for (const Component& c : components)
      group.components_.push_back({c.q, c.order, n_preinvert_limb(c.q)});
    // The primes l of the orders, with the exponent in each.
    std::map<u64, std::vector<int>> valuations;
    for (std::size_t i = 0; i < components.size(); ++i) {
      n_factor_t factors;
      n_factor_init(&factors);
      n_factor(&factors, components[i].order, 1);
      for (int f = 0; f < factors.num; ++f) {
        auto& v = valuations[factors.p[f]];
        v.resize(components.size(), 0);
        v[i] = factors.exp[f];
      }
    }
    for (const auto& [l, v] : valuations) {
      const auto ref = static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i == ref || v[i] == 0) continue;
        u64 lc = 1;
        for (int c = 0; c < v[i]; ++c) {
          lc *= l;
          if (lc > kLargestTable) return std::nullopt;
        }
        group.checks_.push_back(group.check(i, ref, lc));
      }
    }
    return group;
  }

  // +1 when x (prime to t) lies in <2>, -1 when in -<2>, else 0.
  int signOf(u64 x, u64 t) const {
    if (contains(x)) return +1;
    if (contains(t - x)) return -1;
    return 0;
  }

 private:
  static constexpr u64 kLargestTable = u64{1} << 16;

  struct Unit {
    u64 q, order, inverse;
    u64 power(u64 x, u64 e) const {
      return n_powmod2_preinv(x % q, static_cast<slong>(e), q, inverse);
    }
  };
  // j mod l^c from component ref against component i.
  struct Check {
    std::size_t i, ref;
    u64 cofactorI, cofactorRef;             // E_i / l^c, E_ref / l^c
    u64 generatorI;                         // 2^(E_i / l^c) modulo q_i, of order l^c
    std::vector<std::pair<u64, u64>> logs;  // (2^(E_ref / l^c))^j modulo q_ref, j; sorted
  };

  Check check(std::size_t i, std::size_t ref, u64 lc) const {
    const Unit& a = components_[i];
    const Unit& b = components_[ref];
    Check c{i, ref, a.order / lc, b.order / lc, a.power(2, a.order / lc), {}};
    const u64 generator = b.power(2, b.order / lc);
    u64 value = 1;
    for (u64 j = 0; j < lc; ++j, value = n_mulmod2_preinv(value, generator, b.q, b.inverse))
      c.logs.emplace_back(value, j);
    std::sort(c.logs.begin(), c.logs.end());
    return c;
  }

  bool contains(u64 x) const {
    for (const Unit& unit : components_)
      if (unit.power(x, unit.order) != 1) return false;
    for (const Check& c : checks_) {
      const u64 part = components_[c.ref].power(x, c.cofactorRef);
      const auto at = std::lower_bound(c.logs.begin(), c.logs.end(), std::pair<u64, u64>{part, 0});
      // part lies in the table, x being a power of 2 modulo q_ref.
      if (at == c.logs.end() || at->first != part) return false;
      const Unit& unit = components_[c.i];
      if (n_powmod2_preinv(c.generatorI, static_cast<slong>(at->second), unit.q, unit.inverse) !=
          unit.power(x, c.cofactorI))
        return false;
    }
    return true;
  }

  std::vector<Unit> components_;
  std::vector<Check> checks_;
};

struct PrimeFactor {
  u64 p;
  std::vector<u64> powers;  // p^1 .. p^a
  std::vector<u64> orders;  // the order of 2 modulo each
};

// The count for one t, over the divisors of t the twist leads to, each given
// by its exponents of t's primes.
class Decider {
 public:
  Decider(u64 t, bool smallByGcd, const std::stop_token& stop)
      : smallByGcd_(smallByGcd), stop_(stop) {
    room::checkRoomForBytes(kFlintWorkingBytes);
    n_factor_t factors;
    n_factor_init(&factors);
    n_factor(&factors, t, 1);
    for (int i = 0; i < factors.num; ++i) {
      PrimeFactor prime{factors.p[i], {}, {}};
      u64 power = 1, order = orderOfTwoModPrime(prime.p);
      for (int c = 1; c <= factors.exp[i]; ++c) {
        power *= prime.p;
        if (twoToThe(order, power) != 1) order *= prime.p;
        prime.powers.push_back(power);
        prime.orders.push_back(order);
      }
      primes_.push_back(std::move(prime));
    }
    whole_.clear();
    for (const PrimeFactor& prime : primes_)
      whole_.push_back(static_cast<int>(prime.powers.size()));
  }

  GoodRoots decide() { return count(whole_); }
  NTL::GF2X decidePolynomial() { return polynomial(whole_); }

 private:
  using Exponents = std::vector<int>;

  u64 valueOf(const Exponents& e) const {
    u64 value = 1;
    for (std::size_t i = 0; i < e.size(); ++i)
      if (e[i] > 0) value *= primes_[i].powers[static_cast<std::size_t>(e[i] - 1)];
    return value;
  }

  // The order of 2 modulo the divisor: the lcm over its prime powers.
  u64 orderOf(const Exponents& e) const {
    u64 order = 1;
    for (std::size_t i = 0; i < e.size(); ++i)
      if (e[i] > 0) order = lcm(order, primes_[i].orders[static_cast<std::size_t>(e[i] - 1)]);
    return order;
  }

  // gcd(divisor, 2^L - 1): each prime to the largest power whose order
  // divides L.
  Exponents fixedBy(u64 l, const Exponents& e) const {
    Exponents fixed(e.size(), 0);
    for (std::size_t i = 0; i < e.size(); ++i)
      for (int c = e[i]; c > 0; --c)
        if (l % primes_[i].orders[static_cast<std::size_t>(c - 1)] == 0) {
          fixed[i] = c;
          break;
        }
    return fixed;
  }

  // How one divisor was decided, with what its polynomial is made of.
  struct Decision {
    GoodRoots result;
    std::optional<std::pair<Exponents, Exponents>> split;  // twist: a and b
    std::optional<Relation> relation;                      // frobenius
    NTL::GF2X yRoots;                                      // frobenius: the y, y^s good
    NTL::GF2X byGcd;                                       // gcd: G itself
  };

  GoodRoots count(const Exponents& e) {
    throwIfStopped(stop_);
    const u64 t = valueOf(e);
    if (t == 1) return {1, Method::mersenne};
    if (const int exponent = mersenneExponent(t); exponent != 0)  // C0
      return {t - (exponent % 2 == 0 ? 2 : 0), Method::mersenne};
    const u64 order = orderOf(e);
    if (order % 2 == 0 && twoToThe(order / 2, t) == t - 1) return {1, Method::minusOne};  // C1
    if (smallByGcd_ && t <= kSmallOddPart) return {goodRootsByGcd(t), Method::gcd};
    return decisionOf(e, t, order).result;
  }

  const Decision& decisionOf(const Exponents& e, u64 t, u64 order) {
    if (const auto known = known_.find(t); known != known_.end()) return known->second;
    return known_.emplace(t, decideAnew(e, t, order)).first->second;
  }

  // G for the divisor: the closed forms where its count says which roots
  // are good (all, all but the primitive cube roots of unity, 1 alone), the
  // twist's lcm G_a G_b / G_gcd(a,b) (the good roots of t are those of a and
  // of b, docs/agreeing-sizes.md, Lemma T), the relation's y mapped to
  // z = y^s (the minimal polynomial of y^s modulo their polynomial, which is
  // squarefree and of degree n0), or the gcd.
  NTL::GF2X polynomial(const Exponents& e) {
    const u64 t = valueOf(e);
    const GoodRoots found = count(e);
    if (found.count == 1) return gf2x::onePlusX();
    if (found.count == t) return gf2x::cycle(t);
    if (t % 3 == 0 && found.count + 2 == t) return gf2x::cycle(t) / gf2x::threeTerms();
    if (found.method == Method::twist || found.method == Method::frobenius) {
      const Decision& decision = known_.at(t);
      if (decision.split) {
        const auto [a, b] = *decision.split;  // copies: the map may grow
        const NTL::GF2X ga = polynomial(a), gb = polynomial(b), gBoth = polynomial(both(a, b));
        throwIfStopped(stop_);
        return ga * (gb / gBoth);
      }
      const NTL::GF2XModulus modulus(decision.yRoots);
      NTL::GF2X g = NTL::MinPolyMod(
          NTL::PowerXMod(static_cast<long>(decision.relation->s), modulus), modulus);
      if (NTL::deg(g) != NTL::deg(decision.yRoots))
        throw std::logic_error("goodRootPolynomial: a root's power repeats");
      return g;
    }
    if (const auto known = known_.find(t); known != known_.end()) return known->second.byGcd;
    return rootsWithPowerOne(t, t);
  }

  static Exponents both(const Exponents& a, const Exponents& b) {
    Exponents common(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) common[i] = std::min(a[i], b[i]);
    return common;
  }

  Decision decideAnew(const Exponents& e, u64 t, u64 order) {
    std::vector<std::size_t> support;
    for (std::size_t i = 0; i < e.size(); ++i)
      if (e[i] > 0) support.push_back(i);
    if (support.size() >= 2) {
      if (auto split = twistSplit(e, support)) {
        const auto& [a, b] = *split;
        const u64 n0 = count(a).count + count(b).count - count(both(a, b)).count;
        return {{n0, Method::twist}, std::move(split), {}, {}, {}};
      }
    }
    std::vector<PowersOfTwo::Component> components;
    components.reserve(support.size());
    for (const std::size_t i : support)
      components.push_back({primes_[i].powers[static_cast<std::size_t>(e[i] - 1)],
                            primes_[i].orders[static_cast<std::size_t>(e[i] - 1)]});
    const std::optional<PowersOfTwo> group = PowersOfTwo::of(components);
    std::optional<Relation> relation;
    if (group) relation = relationBySearch(t, *group);
    if (!relation) relation = relationByEnumeration(t, order);
    throwIfStopped(stop_);
    if (relation)
      if (auto roots = rootsByRelation(t, *relation))
        return {{static_cast<u64>(NTL::deg(*roots)), Method::frobenius},
                {},
                relation,
                std::move(*roots),
                {}};
    if (t <= kLargestGcdDegree) {
      NTL::GF2X g = rootsWithPowerOne(t, t);
      return {{static_cast<u64>(NTL::deg(g)), Method::gcd}, {}, {}, {}, std::move(g)};
    }
    std::string why =
        "no relation of Lemma F with r's' <= " + std::to_string(kLargestRelationProduct) +
        " modulo its divisor " + std::to_string(t) + " (2 has order " + std::to_string(order) +
        " there";
    if (support.size() == 1) {
      const PrimeFactor& prime = primes_[support[0]];
      const u64 index = (prime.p - 1) / prime.orders[0];
      why +=
          ", and index " + std::to_string(index) + " modulo the prime " + std::to_string(prime.p);
    }
    throw std::length_error(why + "), which exceeds " + std::to_string(kLargestGcdDegree) +
                            ", the largest gcd computed");
  }

  // Lemma T and its inverting form: two proper divisors a, b of t (each
  // gcd(t, 2^L - 1) for some L) that hold every good root, so that n0(t) =
  // n0(a) + n0(b) - n0(gcd(a, b)); of all the splits, the one whose larger
  // divisor is smallest.
  std::optional<std::pair<Exponents, Exponents>> twistSplit(
      const Exponents& e, const std::vector<std::size_t>& support) {
    std::optional<std::pair<Exponents, Exponents>> best;
    u64 bestSize = 0;
    const u64 t = valueOf(e);
    const auto consider = [&](u64 lA, u64 lB) {
      Exponents a = fixedBy(lA, e), b = fixedBy(lB, e);
      const u64 size = std::max(valueOf(a), valueOf(b));
      if (size < t && (!best || size < bestSize)) {
        bestSize = size;
        best.emplace(std::move(a), std::move(b));
      }
    };
    const std::size_t k = support.size();
    const auto orderAt = [&](std::size_t i) {
      return primes_[support[i]].orders[static_cast<std::size_t>(e[support[i]] - 1)];
    };
    // Lemma T: any split; a = gcd(t, 2^(e_R) - 1), b = gcd(t, 2^(2 e_S) - 1).
    for (u64 mask = 1; mask + 1 < (u64{1} << k); ++mask) {
      u64 orderS = 1, orderRest = 1;
      for (std::size_t i = 0; i < k; ++i) {
        if ((mask >> i & 1) != 0)
          orderS = lcm(orderS, orderAt(i));
        else
          orderRest = lcm(orderRest, orderAt(i));
      }
      // a = t iff e_S divides e_R; b = t iff e_R divides 2 e_S.
      if (orderRest % orderS == 0 || (2 * orderS) % orderRest == 0) continue;
      consider(orderRest, 2 * orderS);
    }
    // The inverting form: S = the prime powers where the order of 2 has the
    // most factors 2, R the rest (nonempty). A power of 2 then acts as -1 on
    // the S part and as 1 on the rest, and the good roots lie in
    // gcd(t, 2^(3 e_R) - 1) or gcd(t, 2^(4 e_R) - 1).
    int most = 0;
    for (std::size_t i = 0; i < k; ++i) most = std::max(most, std::countr_zero(orderAt(i)));
    u64 orderRest = 1;
    bool restEmpty = true;
    for (std::size_t i = 0; i < k; ++i) {
      if (std::countr_zero(orderAt(i)) < most) {
        orderRest = lcm(orderRest, orderAt(i));
        restEmpty = false;
      }
    }
    if (most >= 1 && !restEmpty) {
      // e_R < t_R <= t / 3, so 4 e_R does not wrap.
      consider(3 * orderRest, 4 * orderRest);
    }
    return best;
  }

  // Tries the pairs s < r, odd, prime to each other and to t, by growing
  // product up to the bound: r/s in ±<2> gives a relation.
  static std::optional<Relation> relationBySearch(u64 t, const PowersOfTwo& group) {
    const u64 inverse = n_preinvert_limb(t);
    for (u64 low = 3; low <= kLargestRelationProduct; low *= 2) {
      const u64 high = std::min(2 * low, kLargestRelationProduct + 1);
      for (u64 s = 1; s * (s + 2) < high; s += 2) {
        if (std::gcd(s, t) != 1) continue;
        const u64 sInverse = n_invmod(s % t, t);
        u64 r = std::max(s + 2, (low + s - 1) / s);
        r |= 1;
        for (; r * s < high; r += 2) {
          if (std::gcd(r, s) != 1 || std::gcd(r, t) != 1) continue;
          const u64 x = n_mulmod2_preinv(r % t, sInverse, t, inverse);
          if (const int sign = group.signOf(x, t); sign != 0) return Relation{s, r, sign};
        }
      }
    }
    return std::nullopt;
  }

  // For composite t: every x = 2^j of the (small) group <2>, reduced by
  // Euclid's algorithm to the pairs |u| x = ±r with small |u| r.
  static std::optional<Relation> relationByEnumeration(u64 t, u64 order) {
    if (order > kLargestEnumeratedOrder) return std::nullopt;
    std::optional<Relation> best;
    u64 x = 1;
    for (u64 j = 0; j < order; ++j, x = 2 * x % t) {
      // r_i = u_i x (mod t), from r_0 = t, u_0 = 0 and r_1 = x, u_1 = 1.
      // The u_i alternate in sign, u_i = (-1)^(i+1) |u_i|, and |u_(i+1)| =
      // |u_(i-1)| + q |u_i|, so magnitudes below t suffice.
      u64 r0 = t, r1 = x, u0 = 0, u1 = 1;
      for (int sign = +1; r1 != 0; sign = -sign) {
        const Relation candidate = normalised(u1, r1, t, sign);
        // s, r <= the bound first, so that their product does not wrap.
        if (candidate.r <= kLargestRelationProduct &&
            candidate.s * candidate.r <= kLargestRelationProduct &&
            !(candidate.s == 1 && candidate.r == 1) &&
            std::gcd(candidate.s * candidate.r, t) == 1 &&
            (!best || candidate.s * candidate.r < best->s * best->r))
          best = candidate;
        const u64 q = r0 / r1;
        const u64 r2 = r0 - q * r1, u2 = u0 + q * u1;
        r0 = r1;
        r1 = r2;
        u0 = u1;
        u1 = u2;
      }
    }
    return best;
  }

  // s x = e r with the powers of 2 divided out (a power of 2 keeps x in
  // ±<2>), and a common factor too when it is prime to t (it cancels then;
  // otherwise the pair stays as it is and is not prime to t).
  static Relation normalised(u64 s, u64 r, u64 t, int sign) {
    s >>= std::countr_zero(s);
    r >>= std::countr_zero(r);
    if (const u64 common = std::gcd(s, r); std::gcd(common, t) == 1) {
      s /= common;
      r /= common;
    }
    if (s > r) std::swap(s, r);  // r/s and s/r lie in ±<2> together
    return {s, r, sign};
  }

  bool smallByGcd_;
  std::stop_token stop_;
  std::vector<PrimeFactor> primes_;
  Exponents whole_;
  std::map<u64, Decision> known_;
};

}  // namespace

GoodRoots goodRoots(std::uint64_t t, bool smallByGcd, const std::stop_token& stop) {
  if (t == 1) return {1, Method::mersenne};
  return Decider(t, smallByGcd, stop).decide();
}

NTL::GF2X goodRootPolynomial(std::uint64_t t, bool smallByGcd, const std::stop_token& stop) {
  if (t == 1) return gf2x::onePlusX();
  return Decider(t, smallByGcd, stop).decidePolynomial();
}

void refuseUndecided(const char* caller, std::uint64_t s, std::uint64_t t,
                     const std::length_error& why) {
  throw std::length_error(std::string(caller) + ": s = " + std::to_string(s) + ": the odd part " +
                          std::to_string(t) + " is not decided: " + why.what());
}

std::uint64_t goodRootsByGcd(std::uint64_t t) {
  return static_cast<u64>(NTL::deg(rootsWithPowerOne(t, t)));
}

NTL::GF2X rootsWithPowerOne(std::uint64_t t, std::uint64_t e) {
  if (t == 1) return gf2x::onePlusX();  // m(1) = 1
  // NTL ends the process when an allocation fails: room first for what its
  // half-gcd holds at once (about a dozen polynomials of t bits, measured
  // 400 MB at t = 2^28), and a margin.
  room::checkRoomForBytes(16 * (t / 8 + 8) + (std::uint64_t{16} << 20));
  CyclicRing ring(t);
  CyclicRing::Element power = ring.mToThe(e);  // m^e, bits 0 .. t - 1
  power[0] ^= 1;
  std::vector<unsigned char> bytes((t + 7) / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(power[i / 8] >> (8 * (i % 8)));
  NTL::GF2X mPowerMinusOne;
  NTL::GF2XFromBytes(mPowerMinusOne, bytes.data(), static_cast<long>(bytes.size()));
  return NTL::GCD(gf2x::cycle(t), mPowerMinusOne);
}

}  // namespace tessarilkex::roots
