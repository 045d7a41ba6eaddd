"""DrawingML value types."""
