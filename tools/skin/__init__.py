"""Writes skin files for Glaseth. docs/formats/skin.md describes them."""
