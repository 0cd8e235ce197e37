# Installation and packaging: not yet.
