"""The tessarilkex key agreement and its mixing function FSCX.

WARNING: the scheme is experimental and broken: every value of an exchange
can be recovered from its public values (see eavesdrop). Do not protect
anything with it.

The calls and the Record class come from the extension module
tessarilkex._tessarilkex, a binding of the C++ library; __version__ is that
library's version.
"""

from ._tessarilkex import Record as Record
from ._tessarilkex import __version__ as __version__
from ._tessarilkex import agreement_log2_probability as agreement_log2_probability
from ._tessarilkex import agreement_probability as agreement_probability
from ._tessarilkex import agreement_rank as agreement_rank
from ._tessarilkex import agreement_ranks as agreement_ranks
from ._tessarilkex import eavesdrop as eavesdrop
from ._tessarilkex import fscx as fscx
from ._tessarilkex import fscx_revolve as fscx_revolve
from ._tessarilkex import is_key_candidate as is_key_candidate
from ._tessarilkex import is_agreeing_size as is_agreeing_size
from ._tessarilkex import key_candidates as key_candidates
from ._tessarilkex import parse_hex as parse_hex
from ._tessarilkex import revolves_to_identity as revolves_to_identity
from ._tessarilkex import unknown_key_bits as unknown_key_bits
from ._tessarilkex import version as version

__all__ = [
    "Record",
    "agreement_log2_probability",
    "agreement_probability",
    "agreement_rank",
    "agreement_ranks",
    "eavesdrop",
    "fscx",
    "fscx_revolve",
    "is_key_candidate",
    "is_agreeing_size",
    "key_candidates",
    "parse_hex",
    "revolves_to_identity",
    "unknown_key_bits",
    "version",
]
